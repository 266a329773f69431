// Full-page loads, kept in one place so the recovery paths can be exercised without a real reload.
export function reloadPage(): void {
  window.location.reload();
}

export function loadPage(url: string): void {
  window.location.assign(url);
}
