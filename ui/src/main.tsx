import '@fontsource/lexend/300.css';
import '@fontsource/lexend/400.css';
import '@fontsource/lexend/500.css';
import '@fontsource/lexend/600.css';
import './index.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { launcherApi } from './api/launcher';
import { App } from './App';
import { activeLanguage } from './i18n/languages';
import { loadLanguage } from './i18n/load';
import { installInputGuards } from './shell/guards';
import { storedLanguage } from './shell/bridge';

// The start-up benchmark reads when the page's own script began to run.
performance.mark('first-script');
installInputGuards();

// The start's status and the texts of the language stored at start are asked for before React's
// first pass over the page, which their trips overlap.
const firstStatus = launcherApi.status(true);
// The provider takes the answer once it has started: a failure before then is not unhandled.
firstStatus.catch(() => undefined);
void loadLanguage(activeLanguage(storedLanguage()));

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App firstStatus={firstStatus} />
  </StrictMode>,
);
