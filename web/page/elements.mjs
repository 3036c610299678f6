// The page's views make their elements with these: an element of TAG with
// PROPERTIES and CHILDREN, and a piece of code as the views show a name,
// a type or a value of the program's.
export const element = (tag, properties, ...children) => {
  const made = Object.assign(document.createElement(tag), properties);
  made.append(...children);
  return made;
};

export const code = (text, className) =>
  element("code", className ? { textContent: text, className } : { textContent: text });
