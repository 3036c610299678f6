// Reads the compiler's record of each function's objects in a WebAssembly
// module, from its DWARF .debug_info section (versions 4 and 5). For each
// function, the record gives its frame base (a WebAssembly local or
// global), its name, its parameters, its variables and its return type.
// For each variable, it gives the name, the declaring line, the place in
// the frame, and the type down to the numbers it holds.
//
// A function is { start, frameBase, name, line, parameters, variables,
// returns }.
// - START is its low_pc: the offset of its body in the code section's
//   contents. FRAMEBASE is { local } or { global }.
// - NAME is the name a debugger's backtrace gives, qualified by the
//   classes and namespaces that declare it ("Numero<int>::operator+"). For
//   a member defined in its class, the name is on the declaration that the
//   definition points back to.
// - LINE is where the function is declared: on the definition, or else on
//   that declaration.
// - PARAMETERS and VARIABLES (including those of its blocks) are variables
//   as below. `this` is among the parameters, marked artificial.
// - RETURNS is the fields of the return type, or null for none.
// A variable is { name, type, line, offset, fields, composite, target }.
// - OFFSET is from the frame base.
// - FIELDS are the numbers it is made of, each { name, offset, kind, size },
//   with KIND "int", "uint", "float" or "bool". A class's or structure's
//   fields are its data members, by name and at their
//   DW_AT_data_member_location. A member that is itself an object is
//   flattened in its place. A variable of a number type is one field,
//   named as the variable. A pointer, such as `this`, is one "uint" field
//   of its size.
// - COMPOSITE is true for a class or a structure, whose value is its
//   members.
// - TARGET, for a pointer, is the type it points at, as { type, fields,
//   composite }. Its fields' offsets are from the address the pointer
//   holds.
import { Bytes } from "./wasm-module.mjs";

const TAG = { subprogram: 0x2e, variable: 0x34, lexicalBlock: 0x0b, member: 0x0d, baseType: 0x24 };
Object.assign(TAG, {
  classType: 0x02,
  formalParameter: 0x05,
  pointerType: 0x0f,
  structureType: 0x13,
  typedef: 0x16,
  constType: 0x26,
  volatileType: 0x35,
  namespace: 0x39,
});
const AT = { location: 0x02, name: 0x03, byteSize: 0x0b, lowPc: 0x11, memberLocation: 0x38 };
Object.assign(AT, {
  abstractOrigin: 0x31,
  artificial: 0x34,
  declLine: 0x3b,
  encoding: 0x3e,
  frameBase: 0x40,
  // A definition's link to the declaration it defines.
  declaredAt: 0x47,
  type: 0x49,
  strOffsets: 0x72,
  addrBase: 0x73,
});
const ENCODING = { 0x02: "bool", 0x04: "float", 0x05: "int", 0x06: "int", 0x07: "uint", 0x08: "uint" };
const OP = { fbreg: 0x91, wasmLocation: 0xed, stackValue: 0x9f };
// The forms whose values are indexes of strings, or of addresses.
const STRING_INDEX = new Set([0x1a, 0x25, 0x26, 0x27, 0x28]);
const ADDRESS_INDEX = new Set([0x1b, 0x29, 0x2a, 0x2b, 0x2c]);

function abbreviations(section, offset) {
  const reader = new Bytes(section, offset);
  const table = new Map();
  for (let code = reader.uleb(); code !== 0; code = reader.uleb()) {
    const tag = reader.uleb();
    const children = reader.u8() === 1;
    const attributes = [];
    for (;;) {
      const name = reader.uleb();
      const form = reader.uleb();
      if (name === 0 && form === 0) break;
      attributes.push({ name, form, constant: form === 0x21 ? reader.sleb() : undefined });
    }
    table.set(code, { tag, children, attributes });
  }
  return table;
}

// One attribute's value, as its form gives it: a number, bytes, a string,
// or { reference }, { stringIndex } or { addressIndex } for the unit to resolve.
function formValue(reader, form, unit, sections) {
  const { offsetSize, addressSize } = unit;
  const block = (length) => reader.bytes.subarray(reader.at, (reader.at += length));
  switch (form) {
    case 0x01:
      return reader.offset(addressSize);
    case 0x03:
      return block(reader.u16());
    case 0x04:
      return block(reader.u32());
    case 0x09:
    case 0x18:
      return block(reader.uleb());
    case 0x0a:
      return block(reader.u8());
    case 0x05:
      return reader.u16();
    case 0x06:
      return reader.u32();
    case 0x07:
    case 0x14:
    case 0x20:
    case 0x24:
      return reader.u64();
    case 0x0b:
    case 0x0c:
      return reader.u8();
    case 0x11:
      return { reference: reader.u8() };
    case 0x1e:
      return block(16);
    case 0x08:
      return reader.string();
    case 0x19:
      return true;
    case 0x0d:
      return reader.sleb();
    case 0x0f:
    case 0x22:
    case 0x23:
      return reader.uleb();
    case 0x0e:
      return new Bytes(sections.strings, reader.offset(offsetSize)).string();
    case 0x1f:
      return new Bytes(sections.lineStrings, reader.offset(offsetSize)).string();
    case 0x10:
    case 0x17:
    case 0x1d:
      return reader.offset(offsetSize);
    case 0x12:
      return { reference: reader.u16() };
    case 0x13:
      return { reference: reader.u32() };
    case 0x15:
      return { reference: reader.uleb() };
    case 0x1c:
      return reader.u32();
    case 0x16:
      return formValue(reader, reader.uleb(), unit, sections);
    default:
      if (STRING_INDEX.has(form) || ADDRESS_INDEX.has(form)) {
        const size = { 0x25: 1, 0x26: 2, 0x27: 3, 0x28: 4, 0x29: 1, 0x2a: 2, 0x2b: 3, 0x2c: 4 }[form];
        let index = 0;
        if (size) for (let byte = 0; byte < size; byte++) index += reader.u8() * 256 ** byte;
        else index = reader.uleb();
        return STRING_INDEX.has(form) ? { stringIndex: index } : { addressIndex: index };
      }
      throw new Error(`the debug information has a form this reader does not know: ${form}`);
  }
}

// The entries of one unit, starting at reader's place, as a map from their
// offsets: each { tag, attributes (by name), children (offsets) }.
function unitEntries(reader, sections, entries) {
  const start = reader.at;
  const { length, offsetSize } = reader.unitLength();
  const end = reader.at + length;
  const version = reader.u16();
  let addressSize;
  let abbreviationOffset;
  if (version >= 5) {
    const unitType = reader.u8();
    addressSize = reader.u8();
    abbreviationOffset = reader.offset(offsetSize);
    if (unitType !== 1 && unitType !== 3) {
      reader.at = end;
      return;
    }
  } else {
    abbreviationOffset = reader.offset(offsetSize);
    addressSize = reader.u8();
  }
  const unit = { offsetSize, addressSize, start, strOffsets: 8, addrBase: 8 };
  const table = abbreviations(sections.abbreviations, abbreviationOffset);
  const parents = [];
  const unresolved = [];
  while (reader.at < end) {
    const offset = reader.at;
    const code = reader.uleb();
    if (code === 0) {
      parents.pop();
      continue;
    }
    const abbreviation = table.get(code);
    const attributes = new Map();
    for (const { name, form, constant } of abbreviation.attributes) {
      const value = form === 0x21 ? constant : formValue(reader, form, unit, sections);
      attributes.set(name, value);
      if (value && typeof value === "object" && !(value instanceof Uint8Array))
        unresolved.push([attributes, name]);
    }
    if (parents.length === 0) {
      unit.strOffsets = attributes.get(AT.strOffsets) ?? unit.strOffsets;
      unit.addrBase = attributes.get(AT.addrBase) ?? unit.addrBase;
    }
    const entry = { tag: abbreviation.tag, attributes, children: [], parent: parents.at(-1) };
    entries.set(offset, entry);
    parents.at(-1)?.children.push(offset);
    if (abbreviation.children) parents.push(entry);
  }
  for (const [attributes, name] of unresolved) {
    const value = attributes.get(name);
    if ("reference" in value) attributes.set(name, unit.start + value.reference);
    else if ("stringIndex" in value) {
      const at = new Bytes(sections.stringOffsets, unit.strOffsets + value.stringIndex * offsetSize);
      attributes.set(name, new Bytes(sections.strings, at.offset(offsetSize)).string());
    } else if ("addressIndex" in value) {
      attributes.set(
        name,
        new Bytes(sections.addresses, unit.addrBase + value.addressIndex * addressSize).offset(addressSize),
      );
    }
  }
  reader.at = end;
}

// The numbers a type is made of, each { name, offset, kind, size }.
function fields(entries, offset, name, at = 0) {
  const type = bareType(entries, offset);
  if (!type) return [];
  if (type.tag === TAG.pointerType)
    return [{ name, offset: at, kind: "uint", size: type.attributes.get(AT.byteSize) ?? 4 }];
  if (type.tag === TAG.baseType) {
    const kind = ENCODING[type.attributes.get(AT.encoding)];
    return kind ? [{ name, offset: at, kind, size: type.attributes.get(AT.byteSize) }] : [];
  }
  if (type.tag !== TAG.classType && type.tag !== TAG.structureType) return [];
  return type.children
    .map((child) => entries.get(child))
    .filter((child) => child.tag === TAG.member && child.attributes.has(AT.memberLocation))
    .flatMap((member) =>
      fields(
        entries,
        member.attributes.get(AT.type),
        member.attributes.get(AT.name),
        at + member.attributes.get(AT.memberLocation),
      ),
    );
}

const typeName = (entries, offset) => {
  const type = entries.get(offset);
  return type?.attributes.get(AT.name) ?? "";
};

// The type behind typedefs and qualifiers.
function bareType(entries, offset) {
  let type = entries.get(offset);
  while (type && [TAG.typedef, TAG.constType, TAG.volatileType].includes(type.tag))
    type = entries.get(type.attributes.get(AT.type));
  return type;
}

// Whether a type is a class or a structure: its value is its members, each
// by name, not one number.
const isComposite = (entries, offset) =>
  [TAG.classType, TAG.structureType].includes(bareType(entries, offset)?.tag);

// The offset of the type a pointer type points at, or undefined for a
// type that is no pointer.
function pointedType(entries, offset) {
  const type = bareType(entries, offset);
  return type?.tag === TAG.pointerType ? type.attributes.get(AT.type) : undefined;
}

// Where a frame base expression says the frame is: a local or a global.
function frameBase(expression) {
  if (!(expression instanceof Uint8Array) || expression[0] !== OP.wasmLocation) return null;
  const reader = new Bytes(expression, 1);
  const kind = reader.uleb();
  const index = kind === 3 ? reader.u32() : reader.uleb();
  return kind === 0 ? { local: index } : kind === 1 || kind === 3 ? { global: index } : null;
}

// The name a backtrace gives ENTRY, a function's definition: its
// declaration's, after those of the classes and namespaces around it; the
// type it returns; and the line that declares it, the definition's own or
// else its declaration's.
function qualifiedName(entries, entry) {
  let declaration = entry;
  let line = entry.attributes.get(AT.declLine);
  for (;;) {
    const origin = declaration.attributes.get(AT.declaredAt) ?? declaration.attributes.get(AT.abstractOrigin);
    if (origin === undefined) break;
    declaration = entries.get(origin);
    line ??= declaration.attributes.get(AT.declLine);
  }
  const names = [declaration.attributes.get(AT.name)];
  for (let scope = declaration.parent; scope; scope = scope.parent)
    if ([TAG.namespace, TAG.classType, TAG.structureType].includes(scope.tag))
      names.unshift(scope.attributes.get(AT.name) ?? "(anonymous namespace)");
  return { name: names.join("::"), returnType: declaration.attributes.get(AT.type), line };
}

// The variables among ENTRY's children (those of its blocks too, with
// BLOCKS) that have TAG and a place in the frame.
function frameVariables(entries, entry, tag, blocks) {
  const found = [];
  const visit = (offsets) => {
    for (const child of offsets.map((offset) => entries.get(offset))) {
      if (blocks && child.tag === TAG.lexicalBlock) visit(child.children);
      const location = child.attributes.get(AT.location);
      if (child.tag !== tag || !(location instanceof Uint8Array) || location[0] !== OP.fbreg) continue;
      const name = child.attributes.get(AT.name);
      const type = child.attributes.get(AT.type);
      const pointee = pointedType(entries, type);
      found.push({
        name,
        type: typeName(entries, type),
        line: child.attributes.get(AT.declLine),
        offset: new Bytes(location, 1).sleb(),
        fields: fields(entries, type, name),
        ...(isComposite(entries, type) ? { composite: true } : {}),
        ...(child.attributes.get(AT.artificial) ? { artificial: true } : {}),
        ...(pointee === undefined
          ? {}
          : {
              target: {
                type: typeName(entries, pointee),
                fields: fields(entries, pointee, ""),
                ...(isComposite(entries, pointee) ? { composite: true } : {}),
              },
            }),
      });
    }
  };
  visit(entry.children);
  return found;
}

// A module's functions, in the order its debug information gives them,
// from its CUSTOM sections (readModule's, by name).
export function debugInfo(custom) {
  const info = custom.get(".debug_info");
  if (!info) throw new Error("the program has no debug information: build it with -g");
  const sections = {
    abbreviations: custom.get(".debug_abbrev"),
    strings: custom.get(".debug_str"),
    lineStrings: custom.get(".debug_line_str"),
    stringOffsets: custom.get(".debug_str_offsets"),
    addresses: custom.get(".debug_addr"),
  };
  const entries = new Map();
  const reader = new Bytes(info);
  while (reader.at < info.length) unitEntries(reader, sections, entries);

  const functions = [];
  for (const entry of entries.values()) {
    if (entry.tag !== TAG.subprogram || !entry.attributes.has(AT.lowPc)) continue;
    const base = frameBase(entry.attributes.get(AT.frameBase));
    if (!base) continue;
    const start = entry.attributes.get(AT.lowPc);
    const { name, returnType, line } = qualifiedName(entries, entry);
    const returns = returnType === undefined ? null : fields(entries, returnType, "");
    const parameters = frameVariables(entries, entry, TAG.formalParameter, false);
    const variables = frameVariables(entries, entry, TAG.variable, true);
    functions.push({ start, frameBase: base, name, line, parameters, variables, returns });
  }
  return functions;
}
