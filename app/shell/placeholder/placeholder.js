// Stands in for the front end until it is built: shows the launcher status the native side gives.
const api = window.veskaroth;
document.getElementById('minimise').addEventListener('click', () => api.window.minimize());
document.getElementById('close').addEventListener('click', () => api.window.close());
api
  .invoke('status', { refresh: true })
  .then((status) => JSON.stringify(status), (error) => error)
  .then((text) => {
    document.getElementById('status').textContent = text;
  });
