import type { MouseEvent, ReactNode } from 'react';
import ReactMarkdown, { type Components } from 'react-markdown';
import remarkGfm from 'remark-gfm';
import { allowedPicture } from '../../shell/bridge';
import { openUrl } from '../../components/links';
import { openableLink } from './model';
import { hideBroken } from '../../components/pictures';

// Links never navigate the page: a press (any button) is handled here, and only https targets
// open, in the system's browser.
function Link({ href, children }: { href?: string; children?: ReactNode }) {
  const press = (e: MouseEvent) => {
    e.preventDefault();
    const target = openableLink(href);
    if (target && e.button !== 2) {
      openUrl(target);
    }
  };
  return (
    <a href={href} onClick={press} onAuxClick={press} className="text-blue underline-offset-2 hover:underline">
      {children}
    </a>
  );
}

const components: Components = {
  h1: ({ children }) => <h2 className="mt-5 mb-2 font-heading text-xl text-gold-light">{children}</h2>,
  h2: ({ children }) => <h3 className="mt-4 mb-2 font-heading text-lg text-gold-light">{children}</h3>,
  h3: ({ children }) => <h4 className="mt-3 mb-1 font-semibold text-slate-100">{children}</h4>,
  p: ({ children }) => <p className="my-2">{children}</p>,
  // Items of an unordered list get a small gold dot; numbered lists keep their numbers.
  ul: ({ children }) => (
    <ul className="my-2 flex flex-col gap-1 [&>li]:relative [&>li]:pl-4 [&>li]:before:absolute [&>li]:before:top-[0.6em] [&>li]:before:left-0 [&>li]:before:h-1.5 [&>li]:before:w-1.5 [&>li]:before:rounded-full [&>li]:before:bg-gold">
      {children}
    </ul>
  ),
  ol: ({ children }) => <ol className="my-2 ml-5 list-decimal">{children}</ol>,
  strong: ({ children }) => <strong className="font-semibold text-slate-50">{children}</strong>,
  code: ({ children }) => <code className="rounded bg-white/10 px-1 py-px font-mono text-[0.9em] text-gold-light">{children}</code>,
  pre: ({ children }) => <pre className="my-2 overflow-x-auto rounded-md bg-white/5 p-3">{children}</pre>,
  blockquote: ({ children }) => <blockquote className="my-2 border-l-2 border-gold pl-3 text-slate-300">{children}</blockquote>,
  a: ({ href, children }) => <Link href={href}>{children}</Link>,
  img: ({ src, alt }) => {
    const picture = allowedPicture(src);
    return picture ? <img onError={hideBroken} src={picture} alt={alt ?? ''} className="my-2 max-h-96 max-w-full rounded-lg" /> : null;
  },
  table: ({ children }) => <table className="my-2 border-collapse text-sm">{children}</table>,
  th: ({ children }) => <th className="border border-white/15 px-2 py-1 text-left">{children}</th>,
  td: ({ children }) => <td className="border border-white/15 px-2 py-1">{children}</td>,
};

/** A post's body. Raw HTML in it is dropped, never turned into markup. */
export function Markdown({ text }: { text: string }) {
  return (
    <div className="text-sm leading-relaxed text-slate-300">
      <ReactMarkdown remarkPlugins={[remarkGfm]} skipHtml components={components}>
        {text}
      </ReactMarkdown>
    </div>
  );
}
