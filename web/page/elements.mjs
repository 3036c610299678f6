// Helpers that the page's views use to build DOM elements.
// element(tag, properties, ...children) makes an element of TAG, assigns
// PROPERTIES to it and appends CHILDREN. code(text, className) makes a
// <code> element, which the views use for a name, a type or a value.
export const element = (tag, properties, ...children) => {
  const made = Object.assign(document.createElement(tag), properties);
  made.append(...children);
  return made;
};

export const code = (text, className) =>
  element("code", className ? { textContent: text, className } : { textContent: text });
