// The page of a module that this release does not include yet: it says so plainly.
export default function ModulePlaceholder({ title }: { title: string }) {
  return (
    <section className="card module-placeholder" aria-labelledby="module-placeholder-title" style={{ maxWidth: 640 }}>
      <h1 id="module-placeholder-title" style={{ marginTop: 0 }}>
        {title}
      </h1>
      <p className="muted">This module is not available yet. It will appear here in a coming update.</p>
    </section>
  );
}
