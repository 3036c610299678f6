// Tests tools/npm-install.mjs against registries that the test serves on
// this machine, one over http and one over https. The install must put each
// package the lock pins at the lock's place for it, with its files' bytes
// and modes. It must leave the dev packages out when asked, and serve a
// second install from its cache alone. It must go through the proxy that
// the environment names for the address, and try again a fetch that stalls
// or brings other bytes. It must refuse a tarball that is not the one
// pinned, a path out of its folder, and a lock that package.json has moved
// away from, and then write nothing outside the prefix.
//
//   node npm_install_test.mjs --install DIR/tools/npm-install.mjs
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { createHash } from "node:crypto";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import http from "node:http";
import https from "node:https";
import net from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, test } from "node:test";
import { parseArgs } from "node:util";
import { gzipSync } from "node:zlib";

const { install } = parseArgs({ options: { install: { type: "string" } } }).values;

// Returns a gzipped tar archive of FILES ({ path, body, mode }). A long
// path goes in a pax header, or in GNU's long-name entry where gnu is set.
function tar(files, { gnu = false } = {}) {
  const block = (fields) => {
    const header = Buffer.alloc(512);
    for (const [at, length, text] of fields) header.write(text, at, length, "utf8");
    header.fill(" ", 148, 156);
    header.write("ustar\u000000", 257, 8, "latin1");
    const sum = header.reduce((total, byte) => total + byte, 0);
    header.write(sum.toString(8).padStart(6, "0") + "\0 ", 148, 8, "latin1");
    return header;
  };
  const entry = (name, type, body, mode = 0o644) => [
    block([
      [0, 100, name.slice(0, 99)],
      [100, 8, mode.toString(8).padStart(7, "0")],
      [124, 12, body.length.toString(8).padStart(11, "0")],
      [156, 1, type],
    ]),
    body,
    Buffer.alloc((512 - (body.length % 512)) % 512),
  ];
  const parts = [];
  for (const { path, body, mode } of files) {
    const bytes = Buffer.from(body);
    if (path.length > 99) {
      const long = gnu
        ? Buffer.from(path + "\0")
        : Buffer.from(`${path.length + 7 + String(path.length).length} path=${path}\n`);
      parts.push(...entry("././@LongLink", gnu ? "L" : "x", long));
    }
    parts.push(...entry(path, "0", bytes, mode));
  }
  return gzipSync(Buffer.concat([...parts, Buffer.alloc(1024)]));
}

const sha512 = (bytes) => "sha512-" + createHash("sha512").update(bytes).digest("base64");
const scratch = mkdtempSync(join(tmpdir(), "npm-install-test-"));
after(() => rmSync(scratch, { recursive: true, force: true }));

// A certificate for 127.0.0.1, which the https registry shows and the
// installs are told to trust (NODE_EXTRA_CA_CERTS).
const CERTIFICATE = `-----BEGIN CERTIFICATE-----
MIIBkDCCATagAwIBAgIUAWEj0j6C/9/IFQaVKTWx/ubCOc8wCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI3MDEwMjE0MjYzMVoYDzIxMjYxMjA5
MTQyNjMxWjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAAQYZxQdht11sbSFATAZ3YE2mH4p9ePgAZJ6R7d1k9vhKhYJAzZgH9iD
V6HVBjwejsuoT1cSB49Ehn+VzDPCtrsVo2QwYjAdBgNVHQ4EFgQU2CFul/AStxaF
6lKGilGuumXi5VMwHwYDVR0jBBgwFoAU2CFul/AStxaF6lKGilGuumXi5VMwDwYD
VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0gAMEUC
IAZJyjQkJq3E1e0neHiw/RP3s7KegEZNdyvZFNPsHu6oAiEA5k+KgAyeXFFXGfFj
wE1DOuXq6a8B4+AuwgBIHqtXf7E=
-----END CERTIFICATE-----`;
const KEY = `-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQg4qmi8ew8+2U7iEty
jP9ArUKtpMCRmTMIQyWeliJrtyuhRANCAAQYZxQdht11sbSFATAZ3YE2mH4p9ePg
AZJ6R7d1k9vhKhYJAzZgH9iDV6HVBjwejsuoT1cSB49Ehn+VzDPCtrsV
-----END PRIVATE KEY-----`;
const trusted = join(scratch, "certificate.pem");
writeFileSync(trusted, CERTIFICATE + "\n");

// The registries' state: the tarballs by path, every path asked for, and,
// for a path in trouble, what to do on each of the next requests for it
// (stall: never answer; short: send half the tarball).
const tarballs = new Map();
const asked = [];
const trouble = new Map();
function serve(request, response) {
  asked.push(request.url);
  const body = tarballs.get(request.url);
  const next = trouble.get(request.url)?.shift();
  if (next === "stall") return;
  response.writeHead(body ? 200 : 404).end(next === "short" ? body.subarray(0, body.length / 2) : body);
}
const registry = http.createServer(serve);
const secureRegistry = https.createServer({ cert: CERTIFICATE, key: KEY }, serve);
// A proxy that opens a tunnel to any address it is asked for, and notes it.
const tunnelled = [];
const proxy = http.createServer((request, response) => response.writeHead(405).end());
// The test ends every connection that the servers take and the proxy
// makes. One left open would keep the process alive, as a TLS handshake
// broken off half-way does for two minutes (the https server's own limit).
// A TLS server's raw sockets emit no event when they close, so some
// sockets in this set may have closed already.
const sockets = new Set();
function tracked(socket) {
  sockets.add(socket);
  socket.on("close", () => sockets.delete(socket));
  return socket;
}
proxy.on("connect", (request, client) => {
  tunnelled.push(request.url);
  const [host, port] = request.url.split(":");
  const server = tracked(
    net.connect(Number(port), host, () => {
      client.write("HTTP/1.1 200 Connection established\r\n\r\n");
      server.pipe(client).pipe(server);
    }),
  );
  // Either end may close when an install ends, even with an error. That is
  // no fault of the proxy, so the error is ignored, and the other end closes too.
  for (const [end, other] of [
    [client, server],
    [server, client],
  ]) {
    end.on("error", () => {});
    end.on("close", () => other.destroy());
  }
});
const listening = (server) => {
  server.on("connection", tracked);
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server.address().port)));
};
const registryUrl = `http://127.0.0.1:${await listening(registry)}/`;
const secureUrl = `https://127.0.0.1:${await listening(secureRegistry)}/`;
const proxyUrl = `http://127.0.0.1:${await listening(proxy)}`;
after(() => {
  for (const socket of sockets) socket.destroy();
  for (const server of [registry, secureRegistry, proxy]) server.close();
});

// Serves a package NAME@VERSION made of FILES where the registry keeps it,
// and returns its lock entry.
function publish(name, version, files, options) {
  const bytes = tar(files, options);
  tarballs.set(`/${name}/-/${name.split("/").pop()}-${version}.tgz`, bytes);
  return { version, integrity: sha512(bytes) };
}

const LONG = "lib/" + "deep/".repeat(24) + "end.js";
const PACKAGES = {
  "node_modules/left": publish("left", "1.0.0", [
    { path: "package/package.json", body: '{"name":"left"}' },
    { path: "package/bin/left.js", body: "#!/usr/bin/env node\n", mode: 0o755 },
  ]),
  "node_modules/@scope/right": publish("@scope/right", "2.1.0", [
    { path: "package/index.js", body: "right" },
    { path: `package/${LONG}`, body: "long, by pax" },
  ]),
  // Nested under another, packed in a folder not called "package", with a GNU long name.
  "node_modules/left/node_modules/inner": publish(
    "inner",
    "0.3.0",
    [
      { path: "inner/index.js", body: "inner" },
      { path: `inner/${LONG}`, body: "long, by GNU" },
    ],
    { gnu: true },
  ),
  "node_modules/tool": {
    ...publish("tool", "5.0.0", [{ path: "package/tool.js", body: "tool" }]),
    dev: true,
  },
};
const MANIFEST = {
  name: "fixture",
  dependencies: { left: "1.0.0", "@scope/right": "2.1.0" },
  devDependencies: { tool: "5.0.0" },
};

// project() makes a project folder with a manifest and a lock of PACKAGES,
// or of the changes given. run() runs the install there with ARGS and ENV.
let projects = 0;
function project({ manifest = MANIFEST, packages = PACKAGES } = {}) {
  const folder = join(scratch, `project-${++projects}`);
  mkdirSync(folder);
  writeFileSync(join(folder, "package.json"), JSON.stringify(manifest));
  const root = {
    name: "fixture",
    dependencies: MANIFEST.dependencies,
    devDependencies: MANIFEST.devDependencies,
  };
  writeFileSync(
    join(folder, "package-lock.json"),
    JSON.stringify({ name: "fixture", lockfileVersion: 3, packages: { "": root, ...packages } }),
  );
  return folder;
}
function run(folder, args = [], env = {}, from = registryUrl) {
  const clean = Object.fromEntries(Object.entries(process.env).filter(([name]) => !/_proxy$/i.test(name)));
  const command = [
    install,
    "--lock",
    folder,
    "--prefix",
    folder,
    "--registry",
    from,
    "--timeout",
    "1",
    ...args,
  ];
  const child = spawn(process.execPath, command, { env: { ...clean, NODE_EXTRA_CA_CERTS: trusted, ...env } });
  let output = "";
  child.stdout.on("data", (part) => (output += part));
  child.stderr.on("data", (part) => (output += part));
  // This timer only guards against a hang: an install that waits forever fails.
  const guard = setTimeout(() => {
    output += "\n(ended by the test after 20 s)";
    child.kill();
  }, 20000);
  return new Promise((resolve) =>
    child.on("close", (status) => {
      clearTimeout(guard);
      resolve({ status, output });
    }),
  );
}
const read = (folder, path) => readFileSync(join(folder, "node_modules", path), "utf8");
const mode = (folder, path) => statSync(join(folder, "node_modules", path)).mode & 0o777;

test("each package at its place, with its files' bytes and modes; a second install from the cache alone", async () => {
  const folder = project();
  const cache = join(folder, "cache");
  const first = await run(folder, ["--cache", cache]);
  assert.equal(first.status, 0, first.output);
  assert.equal(read(folder, "left/bin/left.js"), "#!/usr/bin/env node\n");
  assert.equal(mode(folder, "left/bin/left.js"), 0o755);
  assert.equal(mode(folder, "left/package.json"), 0o644);
  assert.equal(read(folder, "@scope/right/index.js"), "right");
  assert.equal(read(folder, `@scope/right/${LONG}`), "long, by pax");
  assert.equal(read(folder, "left/node_modules/inner/index.js"), "inner");
  assert.equal(read(folder, `left/node_modules/inner/${LONG}`), "long, by GNU");
  assert.equal(read(folder, "tool/tool.js"), "tool");

  // The install makes node_modules anew, so a file an earlier install left must go.
  writeFileSync(join(folder, "node_modules", "stale.js"), "");
  asked.length = 0;
  const again = await run(folder, ["--cache", cache]);
  assert.equal(again.status, 0, again.output);
  assert.deepEqual(asked, [], "what the registry was asked for, with every tarball in the cache");
  assert.equal(existsSync(join(folder, "node_modules", "stale.js")), false, "a file of the install before");
  assert.equal(read(folder, `left/node_modules/inner/${LONG}`), "long, by GNU");
});

test("--omit-dev leaves the dev packages out", async () => {
  const folder = project();
  const { status, output } = await run(folder, ["--omit-dev"]);
  assert.equal(status, 0, output);
  assert.equal(read(folder, "left/package.json"), '{"name":"left"}');
  assert.equal(existsSync(join(folder, "node_modules", "tool")), false);
});

// Each case: the registry, the environment, and whether the install must go
// through the proxy.
for (const [from, env, through] of [
  ["https", { https_proxy: proxyUrl }, true],
  ["https", { HTTPS_PROXY: proxyUrl }, true],
  ["https", { http_proxy: proxyUrl }, true],
  ["https", { https_proxy: "", HTTPS_PROXY: proxyUrl }, true],
  ["http", { http_proxy: proxyUrl }, true],
  ["http", { HTTP_PROXY: proxyUrl }, true],
  ["http", { https_proxy: proxyUrl }, false],
  ["https", { https_proxy: proxyUrl, no_proxy: "example.org,127.0.0.1" }, false],
  ["https", { https_proxy: proxyUrl, NO_PROXY: `127.0.0.1:${new URL(secureUrl).port}` }, false],
  ["https", { https_proxy: proxyUrl, no_proxy: "*.0.0.1" }, false],
  ["https", { https_proxy: proxyUrl, no_proxy: "example.org" }, true],
])
  test(`from the ${from} registry with ${JSON.stringify(env)}: ${through ? "through the proxy" : "straight"}`, async () => {
    tunnelled.length = 0;
    const folder = project();
    const { status, output } = await run(folder, [], env, from === "https" ? secureUrl : registryUrl);
    assert.equal(status, 0, output);
    assert.equal(read(folder, "@scope/right/index.js"), "right");
    assert.equal(tunnelled.length > 0, through, `the tunnels asked for: ${tunnelled}`);
  });

// A fetch that stalls, or brings half the tarball, is tried again.
for (const troubles of [["stall"], ["short"], ["stall", "short"]])
  test(`a fetch that goes wrong (${troubles.join(", then ")}) is tried again`, async () => {
    const path = "/left/-/left-1.0.0.tgz";
    trouble.set(path, [...troubles]);
    asked.length = 0;
    const folder = project();
    const { status, output } = await run(folder);
    trouble.delete(path);
    assert.equal(status, 0, output);
    assert.equal(read(folder, "left/package.json"), '{"name":"left"}');
    assert.equal(asked.filter((asked) => asked === path).length, troubles.length + 1, "the fetches of left");
  });

const forged = publish("left", "9.9.9", [{ path: "package/index.js", body: "not the one pinned" }]);
const escaping = publish("left", "6.6.6", [
  { path: "package/index.js", body: "" },
  { path: "package/../../../escaped.js", body: "out" },
]);
for (const { name, change, stalls, says, asks = {} } of [
  {
    name: "a tarball whose SHA-512 is not the lock's",
    change: {
      packages: {
        ...PACKAGES,
        "node_modules/left": { ...forged, integrity: PACKAGES["node_modules/left"].integrity },
      },
    },
    says:
      "left@9.9.9: " + registryUrl + "left/-/left-9.9.9.tgz is not the package that package-lock.json pins",
  },
  {
    name: "a tarball with a path out of its folder",
    change: { packages: { ...PACKAGES, "node_modules/left": escaping } },
    says: 'left@6.6.6 holds "package/../../../escaped.js", which would land outside its folder',
  },
  {
    name: "a lock that places a package outside node_modules",
    change: { packages: { ...PACKAGES, "node_modules/../../escaped": PACKAGES["node_modules/left"] } },
    says: 'package-lock.json places a package at "node_modules/../../escaped", outside node_modules',
  },
  ...["dependencies", "devDependencies", "optionalDependencies"].map((kind) => ({
    name: `a package.json whose ${kind} the lock has not`,
    change: { manifest: { ...MANIFEST, [kind]: { ...MANIFEST[kind], extra: "1.0.0" } } },
    says: `package.json's ${kind} are not package-lock.json's`,
  })),
  {
    name: "a registry that never answers",
    stalls: ["stall", "stall", "stall"],
    says: "left@1.0.0: " + registryUrl + "left/-/left-1.0.0.tgz gave no answer in 1 s",
  },
  {
    name: "a package the registry does not have",
    change: {
      packages: { ...PACKAGES, "node_modules/missing": { version: "1.0.0", integrity: sha512("") } },
    },
    says: "missing@1.0.0: " + registryUrl + "missing/-/missing-1.0.0.tgz answered 404",
    asks: { "/missing/-/missing-1.0.0.tgz": 1 },
  },
])
  test(`refused: ${name}`, async () => {
    const folder = project(change);
    if (stalls) trouble.set("/left/-/left-1.0.0.tgz", [...stalls]);
    asked.length = 0;
    const { status, output } = await run(folder);
    trouble.clear();
    for (const [path, times] of Object.entries(asks))
      assert.equal(asked.filter((asked) => asked === path).length, times, `the fetches of ${path}`);
    assert.equal(status, 1, output);
    assert.ok(output.includes("npm-install: " + says), output);
    for (const path of ["escaped.js", "../escaped.js", "../../escaped.js", "../escaped", "../../escaped"])
      assert.equal(existsSync(join(folder, "node_modules", path)), false, `${path} beside the prefix`);
  });
