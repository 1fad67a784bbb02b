// Puts the README's glossary (the table of menus and the table of the character editor's keys,
// each with the paragraph before it) into the page in place of @FONTEDIT_GLOSSARY@, so the page's
// help and the README never say different things.
//   node glossary.js README.md index.html OUT.html
'use strict';
const fs = require('fs');
const [readmePath, pagePath, outPath] = process.argv.slice(2);

function inline(text) {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
      .replace(/\*\*([^*]+)\*\*/g, '<b>$1</b>').replace(/`([^`]+)`/g, '<code>$1</code>');
}

function cells(line) {
  return line.trim().replace(/^\|/, '').replace(/\|$/, '').split('|').map((c) => c.trim());
}

const lines = fs.readFileSync(readmePath, 'utf8').split(/\r?\n/);
const html = [];
for (const header of ['| menu |', '| key |']) {
  const start = lines.findIndex((l) => l.startsWith(header));
  if (start < 0) throw new Error(`${readmePath}: no table starting with "${header}"`);
  let end = start - 1;
  while (end >= 0 && lines[end].trim() === '') end--;
  let begin = end;
  while (begin > 0 && lines[begin - 1].trim() !== '' && !lines[begin - 1].startsWith('!')) begin--;
  if (end >= 0) {
    const paragraph = lines.slice(begin, end + 1).map((l) => l.trim()).join(' ');
    html.push(`<p>${inline(paragraph)}</p>`);
  }
  html.push('<table>');
  html.push('<tr>' + cells(lines[start]).map((c) => `<th>${inline(c)}</th>`).join('') + '</tr>');
  for (let i = start + 2; i < lines.length && lines[i].startsWith('|'); i++)
    html.push('<tr>' + cells(lines[i]).map((c) => `<td>${inline(c)}</td>`).join('') + '</tr>');
  html.push('</table>');
}

const page = fs.readFileSync(pagePath, 'utf8');
if (!page.includes('@FONTEDIT_GLOSSARY@')) throw new Error(`${pagePath}: no @FONTEDIT_GLOSSARY@`);
fs.writeFileSync(outPath + '.tmp', page.replace('@FONTEDIT_GLOSSARY@', html.join('\n')));
fs.renameSync(outPath + '.tmp', outPath);
