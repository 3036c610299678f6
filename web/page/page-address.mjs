// Keeps the address bar equal to the link of the stop shown
// (step-link.mjs). Where no stop can be linked, the address has no
// fragment. This lets a bookmark or a reload open the page at that stop.
// The module remembers the fragment it last wrote, so that the page can
// tell an address the user edited from one the page wrote.

let written = "";

// The page's address with the fragment last written.
export const linkAddress = () => location.href.split("#")[0] + written;

// Whether HASH (location.hash) is the fragment the page last wrote.
export const isWritten = (hash) => hash === written;

// writeAddress() replaces the address at most once every ADDRESS_MS, and
// always writes the latest fragment in the end. Browsers refuse a page that
// calls history.replaceState() more than about a hundred times in ten
// seconds, and a learner who steps fast would reach that rate.
const ADDRESS_MS = 250;
let addressTimer = 0;
let addressAt = -Infinity;
function writeAddress() {
  clearTimeout(addressTimer);
  const wait = addressAt + ADDRESS_MS - performance.now();
  if (wait > 0) {
    addressTimer = setTimeout(writeAddress, wait);
    return;
  }
  addressAt = performance.now();
  try {
    if (linkAddress() !== location.href) window.history.replaceState(null, "", linkAddress());
  } catch {
    // The browser refused anyway. The address is updated at the next
    // stop, and the "Copia il link" button still copies the link.
  }
}

// Sets the address's fragment to FRAGMENT ("#..." or "" for none), now or
// as soon as the rate limit above allows.
export function showAddress(fragment) {
  written = fragment;
  writeAddress();
}
