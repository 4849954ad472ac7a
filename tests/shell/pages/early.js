// Runs before anything else loads, so every policy violation of the page is seen.
window.probeViolations = [];
document.addEventListener('securitypolicyviolation', (e) => {
  window.probeViolations.push({ directive: e.violatedDirective, uri: e.blockedURI });
});
