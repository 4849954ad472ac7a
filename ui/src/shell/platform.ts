/** Whether the page runs on a Mac, from its user agent; read once. */
export function isMacUserAgent(userAgent: string): boolean {
  return userAgent.includes('Macintosh') || userAgent.includes('Mac OS X');
}

export const isMac = isMacUserAgent(navigator.userAgent);
