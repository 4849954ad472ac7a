// Drives one scenario of the window tests and reports what the page saw through the bridge.
const api = window.veskaroth;
const loaded = new Promise((resolve) => {
  if (document.readyState === 'complete') resolve();
  else window.addEventListener('load', resolve);
});
const report = (data) => api.invoke('report', data);
const settle = (promise) => promise.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error: String(error) }));
const tick = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const scenarios = {
  async probe() {
    const data = await settle(fetch('/data.json').then((r) => r.json()));
    const img = document.getElementById('local');
    return {
      title: document.title,
      background: getComputedStyle(document.body).backgroundColor,
      image: img.naturalWidth,
      inlineImage: document.getElementById('inline').naturalWidth,
      data,
      missing: (await fetch('/nothing.js')).status,
      encodedName: await settle(fetch('/sub/na me é.txt').then((r) => r.text())),
      userAgent: navigator.userAgent,
    };
  },
  async blocked() {
    const image = await new Promise((resolve) => {
      const img = new Image();
      img.onload = () => resolve('loaded');
      img.onerror = () => resolve('blocked');
      img.src = 'https://blocked.example/picture.png';
    });
    const fetched = await settle(fetch('https://blocked.example/data.json'));
    const style = await new Promise((resolve) => {
      const link = document.createElement('link');
      link.rel = 'stylesheet';
      link.onload = () => resolve('loaded');
      link.onerror = () => resolve('blocked');
      link.href = 'https://blocked.example/style.css';
      document.head.appendChild(link);
    });
    await tick(50);
    return { image, fetched, style };
  },
  async navigation() {
    const opened = window.open('app://localhost/index.html');
    const link = document.createElement('a');
    link.href = 'https://blocked.example/';
    link.target = '_blank';
    document.body.appendChild(link);
    link.click();
    link.removeAttribute('target');
    link.click();
    window.location.href = 'file:///etc/hostname';
    await tick(500);
    return { opened: opened === null ? null : 'window', href: window.location.href };
  },
  async events() {
    const seen = [];
    const stop = api.listen('progress', (e) => seen.push(e.payload.index));
    const answer = await api.invoke('burst', { count: 1000 });
    const atAnswer = seen.length;
    stop();
    return { answer, atAnswer, ordered: seen.every((v, i) => v === i) };
  },
  // A worker answers, then emits "game": whatever the caller chained on the answer runs first.
  async order() {
    let wrong = 0;
    let eventSeen = () => {};
    let log = [];
    const stop = api.listen('game', () => {
      log.push('event');
      eventSeen();
    });
    for (let i = 0; i < 200; ++i) {
      log = [];
      const event = new Promise((resolve) => {
        eventSeen = resolve;
      });
      await api.invoke('answerThenEvent', { worker: i % 2 === 1 }).then(() => log.push('answer'));
      await event;
      if (log.join() !== 'answer,event') {
        wrong += 1;
      }
    }
    stop();
    return { wrong };
  },
  // Calls made all at once, none awaited before the next.
  async calls() {
    const answers = await Promise.all(Array.from({ length: 200 }, (_, index) => api.invoke('count', { index })));
    return { answered: answers.every((answer, index) => answer === index) };
  },
  async dialogs() {
    alert('shown?');
    return { confirmed: confirm('shown?'), prompted: prompt('shown?', 'text') };
  },
  async origin() {
    const before = api.origin;
    let refused = false;
    try {
      api.origin = 'https://elsewhere.example';
    } catch (e) {
      refused = e instanceof TypeError;
    }
    return { before, after: api.origin, refused, language: api.language };
  },
  async language() {
    return { language: api.language };
  },
  // A double press on the drag region maximises the window, as on a title bar.
  async maximize() {
    const bar = document.getElementById('drag');
    bar.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0, detail: 1 }));
    bar.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0, detail: 2 }));
    return {};
  },
  async crash() {
    return {};
  },
  async unknown() {
    const outcome = await settle(api.invoke('Status', { refresh: false }));
    return outcome;
  },
  async storage() {
    const before = localStorage.getItem('notice-hidden');
    localStorage.setItem('notice-hidden', 'notice-7');
    return { before };
  },
  async ready() {
    return {};
  },
};

(async () => {
  await loaded;
  const scenario = await api.invoke('scenario');
  let result;
  try {
    result = await scenarios[scenario]();
  } catch (e) {
    result = { failed: String(e) };
  }
  result.violations = window.probeViolations;
  const next = await report(result);
  if (next === 'close') {
    api.window.close();
  }
})();
