import { errorText } from '../shell/bridge';
import type { MessageArgs } from '../i18n/format';

export const knownErrorCodes = [
  'busy',
  'noGame',
  'notGame',
  'gameRunning',
  'notPublished',
  'cannotWrite',
  'locked',
  'cannotStart',
  'noRunner',
  'setupFailed',
  'notInstalled',
  'noBackup',
  'damaged',
  'badPackage',
  'offline',
  'tooMany',
  'messageTooShort',
  'reportFailed',
  'invalidCredentials',
  'totpRequired',
  'totpInvalid',
  'tooManyAttempts',
  'tooManyAttemptsIp',
  'signedOut',
] as const;

const known = new Set<string>(knownErrorCodes);

export interface MappedError {
  text: string;
  detail?: string;
}

/** The code and detail of an error text "code|detail"; a text without a code before its first
 * "|" is all detail. */
export function splitError(error: unknown): { code: string; detail: string } {
  const text = errorText(error);
  const bar = text.indexOf('|');
  return bar > 0 ? { code: text.slice(0, bar), detail: text.slice(bar + 1) } : { code: 'other', detail: text };
}

/** What the player is shown for an error. `host` is the service's host, named by the offline text. */
export function mapError(
  error: unknown,
  t: (key: string, args?: MessageArgs) => string,
  host: string,
): MappedError {
  const { code, detail } = splitError(error);
  if (known.has(code)) {
    return { text: t(`error.${code}`, { detail, host }) };
  }
  return detail === '' ? { text: t('error.other') } : { text: t('error.other'), detail };
}
