// The page's address, kept to the link of the stop shown (step-link.mjs),
// or to the page as it starts where no stop is to be linked: so that the
// address bar, a bookmark or a reload open the page at that stop, and the
// page can tell an address changed by hand from one it wrote.

let written = "";

// The page's address with the fragment last written.
export const linkAddress = () => location.href.split("#")[0] + written;

// Whether HASH (location.hash) is the fragment the page last wrote.
export const isWritten = (hash) => hash === written;

// The address follows the link at most every ADDRESS_MS, the last always:
// an engine refuses a page that replaces it more often than a hundred
// times in ten seconds or so, as a learner stepping fast would.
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
    // Refused all the same: the address waits for the next stop, and the
    // button copies the link.
  }
}

// The address given FRAGMENT ("#..." or "" for none), now or as soon as it may.
export function showAddress(fragment) {
  written = fragment;
  writeAddress();
}
