// The page kept by its service worker (service-worker.js): once visited, it opens without its host
// and can be installed as an app; and on a host that sends no isolation headers, the worker adds
// them, so that the page, loaded once more through it, may share memory with VELDRIX's workers.
const reloaded_key = "veldrix-reloaded-to-isolate";

// Registers the service worker. True when the page is about to load again to become isolated
// (once only: a page that is still not isolated after that runs as it is).
export async function keep_page() {
  if (!("serviceWorker" in navigator)) return false;  // not a secure context, or no such worker here
  let registration;
  try {
    registration = await navigator.serviceWorker.register("service-worker.js");
  } catch (e) {
    console.warn(`The page cannot be kept for offline use: ${e && e.message ? e.message : e}`);
    return false;
  }
  if (self.crossOriginIsolated) {
    sessionStorage.removeItem(reloaded_key);
    return false;
  }
  if (sessionStorage.getItem(reloaded_key) || !(await activated(registration))) return false;
  sessionStorage.setItem(reloaded_key, "1");
  location.reload();
  return true;
}

// Whether the registration's worker becomes active (false when its installation fails).
function activated(registration) {
  const worker = registration.installing || registration.waiting || registration.active;
  if (!worker) return Promise.resolve(false);
  if (worker.state === "activated") return Promise.resolve(true);
  return new Promise((resolve) => {
    worker.addEventListener("statechange", () => {
      if (worker.state === "activated") resolve(true);
      else if (worker.state === "redundant") resolve(false);
    });
  });
}
