// Installs the packages that a package-lock.json pins into
// PREFIX/node_modules, with Node.js alone. It unpacks the files that
// `npm ci --ignore-scripts` would unpack, without the .bin links. So the
// build needs no npm, whose Debian package brings hundreds of others. Each
// tarball comes from the cache or the registry. It is used only if its
// SHA-512 is the lock's, and it is unpacked at the lock's place for it. No
// package runs a script. Nothing is written outside PREFIX/node_modules and
// the cache. A tarball already in the cache is not fetched again.
//
//   node npm-install.mjs --lock DIR --prefix DIR [--omit-dev] [--cache DIR]
//       [--registry URL] [--timeout SECONDS]
//
// The --lock folder holds package.json and package-lock.json
// (lockfileVersion 2 or 3), which must list the same dependencies. Each
// tarball is fetched by its name and version from the registry: --registry,
// else npm_config_registry, else the npm registry. An https address goes
// through the proxy that https_proxy names, or else http_proxy. An http
// address goes through http_proxy's. No proxy is used for a host that
// no_proxy names. A fetch is tried up to three times in all when it breaks
// off, gets no answer within the timeout (30 s by default), or brings other
// bytes than the lock pins. A fetch that the registry answers with 404 is
// not tried again.
import { createHash } from "node:crypto";
import { existsSync, mkdirSync, readFileSync, renameSync, rmSync, writeFileSync } from "node:fs";
import http from "node:http";
import https from "node:https";
import { dirname, join, resolve } from "node:path";
import tls from "node:tls";
import { parseArgs } from "node:util";
import { gunzipSync } from "node:zlib";

const fail = (message) => {
  console.error("npm-install: " + message);
  process.exit(1);
};
let values;
try {
  ({ values } = parseArgs({
    options: {
      lock: { type: "string" },
      prefix: { type: "string" },
      "omit-dev": { type: "boolean", default: false },
      cache: { type: "string" },
      registry: { type: "string", default: process.env.npm_config_registry || "https://registry.npmjs.org/" },
      timeout: { type: "string", default: "30" },
    },
  }));
} catch (error) {
  fail(error.message);
}
if (!values.lock || !values.prefix) fail("--lock DIR and --prefix DIR are needed");
const lockFolder = resolve(values.lock);
const prefix = resolve(values.prefix);
const cache = values.cache && resolve(values.cache);
const registry = values.registry.endsWith("/") ? values.registry : values.registry + "/";
const timeoutMs = Number(values.timeout) * 1000;

const json = (name) => {
  try {
    return JSON.parse(readFileSync(join(lockFolder, name), "utf8"));
  } catch (error) {
    return fail(`cannot read ${join(lockFolder, name)}: ${error.message}`);
  }
};
const manifest = json("package.json");
const lock = json("package-lock.json");
if (!lock.packages) fail("package-lock.json has no packages: it needs lockfileVersion 2 or 3");
const same = (a = {}, b = {}) =>
  JSON.stringify(Object.entries(a).sort()) === JSON.stringify(Object.entries(b).sort());
for (const kind of ["dependencies", "devDependencies", "optionalDependencies"])
  if (!same(manifest[kind], lock.packages[""]?.[kind]))
    fail(
      `package.json's ${kind} are not package-lock.json's, in ${lockFolder}: ` +
        "run npm install --package-lock-only there to bring the lock up to date",
    );

// A package's place is node_modules/NAME, or NAME under another package's
// node_modules. Each NAME is a package name (@scope/name or name), never .
// or .. or an absolute path.
const NAME = String.raw`(@[a-z0-9][\w.-]*/)?[a-z0-9_][\w.-]*`;
const PLACE = new RegExp(String.raw`^node_modules/${NAME}(/node_modules/${NAME})*$`, "i");
const packages = Object.entries(lock.packages)
  .filter(([place, entry]) => place !== "" && !entry.link && !(values["omit-dev"] && entry.dev))
  .map(([place, entry]) => {
    if (!PLACE.test(place) || place.split("/").some((part) => part === "." || part === ".."))
      fail(`package-lock.json places a package at ${JSON.stringify(place)}, outside node_modules`);
    const name = entry.name ?? place.slice(place.lastIndexOf("node_modules/") + "node_modules/".length);
    const sha512 = (entry.integrity ?? "").split(/\s+/).find((hash) => hash.startsWith("sha512-"));
    if (!entry.version || !sha512) fail(`${place} has no version or no SHA-512 in package-lock.json`);
    const url = `${registry}${name}/-/${name.split("/").pop()}-${entry.version}.tgz`;
    return { place, what: `${name}@${entry.version}`, url, sha512: sha512.slice("sha512-".length) };
  });

// Returns the proxy for URL, or null where none is set or no_proxy names
// the host. A no_proxy rule is a name, a domain as .name or *.name, with or
// without a port, or *.
const variable = (name) => process.env[name] || process.env[name.toUpperCase()] || "";
function proxyFor(url) {
  const proxy =
    url.protocol === "https:" ? variable("https_proxy") || variable("http_proxy") : variable("http_proxy");
  if (!proxy) return null;
  const excluded = variable("no_proxy")
    .split(",")
    .map((rule) =>
      rule
        .trim()
        .replace(/^\*?\./, "")
        .replace(/:\d+$/, ""),
    );
  const host = url.hostname;
  if (excluded.some((rule) => rule === "*" || (rule && (host === rule || host.endsWith("." + rule)))))
    return null;
  return new URL(proxy.includes("://") ? proxy : "http://" + proxy);
}

// Returns a connection to URL's host through a tunnel that PROXY opens
// (HTTP CONNECT, over TLS to an https proxy). An https URL gets TLS over it.
function tunnel(proxy, url) {
  const port = url.port || (url.protocol === "https:" ? 443 : 80);
  const headers = { host: `${url.hostname}:${port}` };
  if (proxy.username)
    headers["proxy-authorization"] =
      "Basic " +
      Buffer.from(decodeURIComponent(proxy.username) + ":" + decodeURIComponent(proxy.password)).toString(
        "base64",
      );
  const secure = proxy.protocol === "https:";
  return new Promise((resolve, reject) => {
    const request = (secure ? https : http).request({
      host: proxy.hostname,
      port: proxy.port || (secure ? 443 : 80),
      method: "CONNECT",
      path: headers.host,
      headers,
      timeout: timeoutMs,
    });
    request.on("connect", (response, socket) => {
      if (response.statusCode !== 200) return reject(new Error(`the proxy answered ${response.statusCode}`));
      resolve(url.protocol === "https:" ? tls.connect({ socket, servername: url.hostname }) : socket);
    });
    request.on("timeout", () => request.destroy(new Error(`no answer in ${values.timeout} s`)));
    request.on("error", reject);
    request.end();
  }).catch((error) => {
    throw new Error(`through the proxy ${proxy.host}: ${error.message}`);
  });
}

const agents = {
  "https:": new https.Agent({ keepAlive: true }),
  "http:": new http.Agent({ keepAlive: true }),
};
async function fetched(address, redirects = 5) {
  const url = new URL(address);
  const client = url.protocol === "https:" ? https : http;
  const proxy = proxyFor(url);
  const socket = proxy && (await tunnel(proxy, url));
  const options = socket ? { agent: false, createConnection: () => socket } : { agent: agents[url.protocol] };
  // A tunnel serves one request, and is closed with it.
  return new Promise((resolve, reject) => {
    const request = client.get(url, { ...options, timeout: timeoutMs }, (response) => {
      response.on("close", () => socket?.destroy());
      const { statusCode, headers } = response;
      if (statusCode >= 300 && statusCode < 400 && headers.location && redirects > 0) {
        response.resume();
        return resolve(fetched(new URL(headers.location, url).href, redirects - 1));
      }
      if (statusCode !== 200) {
        response.resume();
        const error = new Error(`${url.href} answered ${statusCode}`);
        // A package the registry does not have is not there on a second try.
        error.final = statusCode === 404;
        return reject(error);
      }
      const parts = [];
      response.on("data", (part) => parts.push(part));
      response.on("end", () => resolve(Buffer.concat(parts)));
      response.on("error", reject);
    });
    request.on("timeout", () =>
      request.destroy(new Error(`${url.href} gave no answer in ${values.timeout} s`)),
    );
    request.on("error", reject);
  });
}

// Returns a package's tarball, from the cache or else from the registry.
// Either copy is used only if it is the one the lock pins.
async function tarball({ what, url, sha512 }) {
  const digest = (bytes) => createHash("sha512").update(bytes).digest("base64");
  const kept = cache && join(cache, Buffer.from(sha512, "base64").toString("hex") + ".tgz");
  if (kept && existsSync(kept)) {
    const bytes = readFileSync(kept);
    if (digest(bytes) === sha512) return bytes;
  }
  const ATTEMPTS = 3;
  let bytes;
  for (let attempt = 1; !bytes; attempt++) {
    try {
      bytes = await fetched(url);
      if (digest(bytes) !== sha512) {
        bytes = null;
        throw new Error(`${url} is not the package that package-lock.json pins (its SHA-512 differs)`);
      }
    } catch (error) {
      if (attempt === ATTEMPTS || error.final) fail(`${what}: ${error.message}`);
      await new Promise((resolve) => setTimeout(resolve, 500 * attempt));
    }
  }
  if (kept) {
    mkdirSync(cache, { recursive: true });
    writeFileSync(kept + ".part", bytes);
    renameSync(kept + ".part", kept);
  }
  return bytes;
}

// Yields the files of a tar archive (ustar, with pax or GNU long names) as
// { path, mode, body }. Each path loses its first folder, because npm packs
// a package in one folder. Links and other kinds are skipped, as npm skips them.
function* files(archive, what) {
  let longPath = null;
  for (let at = 0; at + 512 <= archive.length;) {
    const header = archive.subarray(at, at + 512);
    if (header.every((byte) => byte === 0)) return;
    const field = (start, length) => header.toString("utf8", start, start + length).replace(/\0[^]*$/, "");
    const size = parseInt(field(124, 12).trim() || "0", 8);
    const type = field(156, 1) || "0";
    const body = archive.subarray(at + 512, at + 512 + size);
    at += 512 + Math.ceil(size / 512) * 512;
    if (type === "x") {
      longPath = body.toString("utf8").match(/^\d+ path=(.*)$/m)?.[1] ?? longPath;
      continue;
    }
    if (type === "L") {
      longPath = body.toString("utf8").replace(/\0[^]*$/, "");
      continue;
    }
    const prefixField = field(345, 155);
    const path = longPath ?? (prefixField ? prefixField + "/" : "") + field(0, 100);
    longPath = null;
    if (type !== "0" && type !== "7") continue;
    // A backslash is a separator too, where the build runs on Windows.
    const parts = path
      .split(/[\\/]/)
      .slice(1)
      .filter((part) => part !== "" && part !== ".");
    if (!parts.length) continue;
    if (/^([\\/]|[a-z]:)/i.test(path) || parts.includes(".."))
      fail(`${what} holds ${JSON.stringify(path)}, which would land outside its folder`);
    yield { path: parts.join("/"), mode: parseInt(field(100, 8).trim() || "0", 8), body };
  }
}

function unpack(bytes, { place, what }) {
  const folder = join(prefix, place);
  for (const { path, mode, body } of files(gunzipSync(bytes), what)) {
    const file = join(folder, path);
    mkdirSync(dirname(file), { recursive: true });
    writeFileSync(file, body, { mode: mode & 0o111 ? 0o755 : 0o644 });
  }
}

console.log(`npm-install: ${packages.length} packages from ${registry}, as ${lockFolder}'s lock pins them`);
const modules = join(prefix, "node_modules");
rmSync(modules, { recursive: true, force: true });
// Eight fetches run at a time, and each package is unpacked as it arrives.
const queue = [...packages];
await Promise.all(
  Array.from({ length: 8 }, async () => {
    for (let next; (next = queue.shift());) unpack(await tarball(next), next);
  }),
);
for (const agent of Object.values(agents)) agent.destroy();
console.log(`npm-install: ${packages.length} packages in ${modules}`);
