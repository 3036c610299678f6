// The part of WASI (preview 1) that a console program uses, for a host
// that has no WASI of its own, such as a web page. It provides standard
// input, output and error on a terminal, an empty environment, random
// bytes (some C libraries ask for them at startup), and the exit. Reading
// has to wait for the terminal, so fd_read returns a promise. The program
// waits for that promise through asyncify.mjs.
//
// CONSOLE is { write(bytes), read(maximum) -> promise of bytes }. An empty
// result from read() means the end of input.

const SUCCESS = 0;
const BAD_DESCRIPTOR = 8;
const NOT_SEEKABLE = 70;
const CHARACTER_DEVICE = 2;
// Every right except fd_seek and fd_tell, as for a terminal.
const TERMINAL_RIGHTS = ~((1n << 2n) | (1n << 5n)) & 0xffffffffffffffffn;

export class ProgramExit extends Error {
  constructor(status) {
    super("the program ended with status " + status);
    this.status = status;
  }
}

export function consoleWasi(console, memory) {
  const view = () => new DataView(memory().buffer);
  const buffers = (iovs, count) => {
    const list = [];
    for (let i = 0; i < count; i++) {
      const at = view().getUint32(iovs + 8 * i, true);
      const length = view().getUint32(iovs + 8 * i + 4, true);
      list.push(new Uint8Array(memory().buffer, at, length));
    }
    return list;
  };
  return {
    fd_write(fd, iovs, count, written) {
      if (fd !== 1 && fd !== 2) return BAD_DESCRIPTOR;
      let total = 0;
      for (const buffer of buffers(iovs, count)) {
        console.write(buffer.slice());
        total += buffer.length;
      }
      view().setUint32(written, total, true);
      return SUCCESS;
    },
    async fd_read(fd, iovs, count, read) {
      if (fd !== 0) return BAD_DESCRIPTOR;
      const room = buffers(iovs, count).reduce((sum, buffer) => sum + buffer.length, 0);
      const bytes = await console.read(room);
      let offset = 0;
      for (const buffer of buffers(iovs, count)) {
        const part = bytes.slice(offset, offset + buffer.length);
        buffer.set(part);
        offset += part.length;
      }
      view().setUint32(read, bytes.length, true);
      return SUCCESS;
    },
    fd_fdstat_get(fd, stat) {
      if (fd > 2) return BAD_DESCRIPTOR;
      view().setUint8(stat, CHARACTER_DEVICE);
      view().setUint16(stat + 2, 0, true);
      view().setBigUint64(stat + 8, TERMINAL_RIGHTS, true);
      view().setBigUint64(stat + 16, 0n, true);
      return SUCCESS;
    },
    fd_seek: () => NOT_SEEKABLE,
    fd_close: () => SUCCESS,
    environ_sizes_get(count, size) {
      view().setUint32(count, 0, true);
      view().setUint32(size, 0, true);
      return SUCCESS;
    },
    environ_get: () => SUCCESS,
    random_get(at, length) {
      // crypto.getRandomValues() fills at most 64 KiB per call.
      for (let done = 0; done < length; done += 65536) {
        crypto.getRandomValues(new Uint8Array(memory().buffer, at + done, Math.min(65536, length - done)));
      }
      return SUCCESS;
    },
    proc_exit(status) {
      throw new ProgramExit(status);
    },
  };
}
