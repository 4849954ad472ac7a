// Serves the built page on loopback the way the program does: exact paths, the program's content
// security policy on every answer, nothing else.
import { readFile } from 'node:fs/promises';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { extname, join, normalize, sep } from 'node:path';

export const serviceOrigin = 'https://veskaroth.example';
const imageHosts = ['https://images.gamedb.example', 'https://cdn.chat.example', 'https://media.chat.example'];

// The policy the program sends with its default settings.
export const contentSecurityPolicy =
  `default-src 'self'; img-src 'self' data: ${[serviceOrigin, ...imageHosts].join(' ')}; ` +
  "style-src 'self' 'unsafe-inline'; font-src 'self' data:; connect-src 'self'";

const types: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.webp': 'image/webp',
  '.woff': 'font/woff',
  '.woff2': 'font/woff2',
  '.ttf': 'font/ttf',
  '.txt': 'text/plain; charset=utf-8',
};

export interface PageServer {
  origin: string;
  close(): Promise<void>;
}

export async function servePage(folder: string): Promise<PageServer> {
  const root = normalize(folder);
  const server: Server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url ?? '/', 'http://x').pathname);
    const file = normalize(join(root, path === '/' ? '/index.html' : path));
    response.setHeader('Content-Security-Policy', contentSecurityPolicy);
    if (!file.startsWith(root + sep)) {
      response.writeHead(404).end();
      return;
    }
    try {
      const body = await readFile(file);
      response.writeHead(200, { 'Content-Type': types[extname(file)] ?? 'application/octet-stream' }).end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  return {
    origin: `http://127.0.0.1:${port}`,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}
