/*
 * Builds the live page as one string: a fixed frame of empty boxes, their style, and a script that
 * fills them in the browser. The script keeps two maps, the file's numbers and the changes typed
 * over them. A look at the roster refills the numbers and redraws the inputs when the file's
 * version differs; an edit alters the changes, and both end in a recompute, which asks for the run
 * and the report together and draws them. Saving posts the changes with the version they were made
 * against, then looks again.
 */
#include "show/html/live_page.h"

#include <sstream>

#include "common/markup_text.h"
#include "show/html/page_style.h"

namespace tarnvale_balance {

using tarnvale::markup_text;

namespace {

// The roster's inputs beside the report, the list of changes above it, and
// the marks of a changed, refused or out-of-date number.
page_rules live_rules() {
    // The members notes and tables stay empty, so open_page puts nothing in at those two places;
    // this page's rules for its own notes box are in parts. The classes changed, refused and
    // stale, styled here, are set by the script alone, so renaming one means renaming it in both.
    page_rules own;
    // The second rule names main as well, which makes it more specific than a bare h2 rule
    // wherever that stands. This matters because the script later appends the report's own style
    // to the head, and that style has a bare h2 rule which would win over an equal one here.
    own.headings =
        "h2 { margin-top: 0; }\n"
        "main h2 { margin-top: 28px; }\n";
    // Both "min-width: 0" and minmax(0, 1fr) let the right column get narrower than its content,
    // so a wide table of matchups scrolls within itself instead of stretching the page. The
    // roster's height is the window less 16px: 8px above and 8px below while it sticks. The marks
    // need !important, since "fieldset.entry input" is more specific than a lone class. As
    // .refused follows .changed, a number that is both keeps the yellow ground but gets the red
    // border. The raw string needs its delimiter css, because "(out of date)" is followed by a
    // quote, which would end a plain one.
    own.parts =
        R"css(.live { display: grid; grid-template-columns: minmax(300px, 380px) minmax(0, 1fr); gap: 28px; align-items: start; }
main { min-width: 0; }
#report table.matchups { display: block; max-width: 100%; overflow-x: auto; }
aside.roster { position: sticky; top: 8px; max-height: calc(100vh - 16px); overflow-y: auto; padding-right: 6px; }
fieldset.entry { background: #fff; border: 1px solid #dde1e7; border-radius: 6px; margin: 0 0 10px; padding: 4px 10px 8px; min-width: 0; }
fieldset.entry legend { font-weight: 600; padding: 0 4px; overflow-wrap: anywhere; }
fieldset.entry label { display: inline-flex; align-items: center; gap: 5px; margin: 3px 12px 3px 0; white-space: nowrap; }
fieldset.entry label span { color: #404858; font-size: 13px; }
fieldset.entry input, fieldset.entry select { font: 14px system-ui, sans-serif; width: 6em; padding: 1px 4px; border: 1px solid #b9c0cc; border-radius: 3px; background: #fff; }
fieldset.entry select { width: auto; }
.changed { background: #fff3bf !important; border-color: #e8a33d !important; }
.refused { border-color: #c92a2a !important; box-shadow: 0 0 0 1px #c92a2a; }
section.changes, section.odds { background: #fff; border: 1px solid #dde1e7; border-radius: 6px; padding: 10px 16px; margin: 0 0 14px; }
section.changes h2, section.odds h2 { border: none; margin: 0 0 6px; padding: 0; font-size: 17px; }
section.changes ul { margin: 0 0 8px; padding-left: 20px; }
section.changes li { margin: 2px 0; overflow-wrap: anywhere; }
section.changes li button { margin-left: 8px; }
p.buttons { margin: 6px 0 0; display: flex; gap: 10px; }
#fight-odds p { margin: 2px 0; overflow-wrap: anywhere; }
#notes p { margin: 0 0 8px; padding: 6px 12px; border-radius: 6px; overflow-wrap: anywhere; }
#notes p.error { background: #fdecec; border: 1px solid #e4a0a0; }
#notes p.said { background: #eef5ee; border: 1px solid #a9cfa9; }
#notes p button { margin-left: 10px; }
body.stale #fight-odds, body.stale #report { opacity: 0.5; }
body.stale section.odds h2::after { content: " (out of date)"; color: #c92a2a; font-weight: normal; }
)css";
    // The stale class dims the odds and the report in four cases: the server refuses the changes,
    // a recompute gets no answer, a look fails, or the roster itself is read as stale. It is taken
    // off in one place, at the end of a recompute that succeeded, and there it stays on if the
    // roster is still stale. A path is marked refused when the error's text holds "--set ", the
    // path and "=", so a change in the server's wording would lose the mark but still show the
    // error.
    return own;
}

// The page's script: the roster's numbers from /api/roster, every change
// kept in the address, and on every change (100 ms after the last
// keystroke in a number, at once for a word picked) the run and the report
// asked for with the changes as "set"s,
// the answers to the last change alone drawn. It looks at the roster every
// 500 ms: a new version of the file brings its numbers in, keeping the
// changes whose numbers are still there.
const char* const live_script = R"js(
(function () {
  'use strict';
  const $ = (id) => document.getElementById(id);
  const address = new URLSearchParams(location.search);
  const token = address.get('token') || '';
  // A set's path ends at its first '=' outside the quotes of a name.
  const split = (set) => {
    let quoted = false;
    for (let i = 0; i < set.length; ++i) {
      if (quoted && set[i] === '\\') ++i;
      else if (set[i] === '"') quoted = !quoted;
      else if (set[i] === '=' && !quoted) return [set.slice(0, i), set.slice(i + 1)];
    }
    return null;
  };
  const changes = new Map();  // path: value, as the designer typed it
  const parked = new Map();   // changes whose numbers the file no longer has
  for (const s of address.getAll('set')) {
    const p = split(s);
    if (p) changes.set(p[0], p[1]);
  }
  let numbers = new Map();  // path: the file's number, as /api/roster gives it
  let version = '', file = '', stale = false, refused = '', looking = false, lookAgain = false;
  let asked = 0, changedAt = 0, timer = 0;
  const notes = { server: '', errors: [], gone: [], run: '', save: '', reload: false };
  const reportStyle = document.head.appendChild(document.createElement('style'));

  const sets = () => [...changes].map(([path, value]) => path + '=' + value);
  const query = () => {
    const q = new URLSearchParams();
    for (const s of sets()) q.append('set', s);
    return q.toString();
  };
  const api = (path, q, options) =>
    fetch(path + (q ? '?' + q : ''),
          Object.assign({ cache: 'no-store', headers: { 'X-Tarnvale-Token': token } }, options));
  const element = (tag, text, className) => {
    const e = document.createElement(tag);
    if (text !== undefined) e.textContent = text;
    if (className) e.className = className;
    return e;
  };
  const button = (text, act) => {
    const b = element('button', text);
    b.type = 'button';
    b.addEventListener('click', act);
    return b;
  };
  const inputs = () => [...document.querySelectorAll('[data-path]')];
  const inputFor = (path) => inputs().find((i) => i.dataset.path === path);

  // A chance as "a/b" in percent to two places, rounded half up.
  const percent = (chance) => {
    const text = typeof chance === 'string' ? chance : chance.estimate;
    const [a, b = '1'] = text.split('/');
    const hundredths = (BigInt(a) * 20000n + BigInt(b)) / (2n * BigInt(b));
    const digits = hundredths.toString().padStart(3, '0');
    return digits.slice(0, -2) + '.' + digits.slice(-2) + '%';
  };

  function keepAddress() {
    const q = new URLSearchParams({ token: token });
    for (const s of sets()) q.append('set', s);
    history.replaceState(null, '', '?' + q.toString());
  }

  function showNotes() {
    const box = $('notes');
    box.replaceChildren();
    const say = (text, kind) => box.appendChild(element('p', text, kind));
    if (notes.errors.length) {
      const p = say('The roster file has errors; the numbers shown are from its last good ' +
                    'reading, out of date:', 'error');
      for (const e of notes.errors) p.appendChild(element('span', e, 'file-error')).before(element('br'));
    }
    if (notes.server) say(notes.server, 'error');
    if (notes.gone.length)
      say('No longer in the roster, so set aside: ' + notes.gone.join(', '), 'error');
    if (notes.run) say(notes.run, 'error');
    if (notes.save) {
      const p = say(notes.save, notes.reload ? 'error' : 'said');
      if (notes.reload) p.appendChild(button('Reload the file', () => {
        notes.save = '';
        notes.reload = false;
        version = '';
        look();
      })).id = 'reload';
    }
  }

  function marks() {
    for (const i of inputs()) {
      i.classList.toggle('changed', changes.has(i.dataset.path));
      i.classList.toggle('refused', refused !== '' && refused === i.dataset.path);
    }
  }

  function drawChanges() {
    const list = $('changes');
    list.replaceChildren();
    for (const [path, value] of changes) {
      const n = numbers.get(path);
      const li = element('li', path + ' = ' + value +
                         (n ? ' (the file: ' + (n.place ? n.value : n.value + ', left out') + ')' : ''));
      li.appendChild(button('Undo', () => {
        changes.delete(path);
        const i = inputFor(path);
        if (i && n) i.value = n.value;
        changed(0);
      })).dataset.undo = path;
      list.appendChild(li);
    }
    $('none').hidden = changes.size > 0;
    $('undo-all').disabled = $('save').disabled = changes.size === 0;
  }

  // After every change: the address, the list and the marks at once, the
  // numbers after wait ms without another.
  function changed(wait) {
    changedAt = performance.now();
    keepAddress();
    drawChanges();
    marks();
    clearTimeout(timer);
    timer = setTimeout(recompute, wait);
  }

  function edited(input) {
    const n = numbers.get(input.dataset.path);
    const value = input.value.trim();
    if (n && value === n.value) changes.delete(input.dataset.path);
    else changes.set(input.dataset.path, value);
    // A word picked from a list is whole at once; a number may be half typed.
    changed(input.tagName === 'SELECT' ? 0 : 100);
  }

  function drawEntries(entries) {
    const box = $('entries');
    box.replaceChildren();
    for (const e of entries) {
      const set = element('fieldset', undefined, 'entry');
      set.appendChild(element('legend', e.title));
      for (const n of e.numbers) {
        const label = element('label');
        label.appendChild(element('span', n.key));
        let input;
        if (n.choices) {
          input = element('select');
          for (const c of n.choices) input.add(new Option(c, c));
        } else {
          input = element('input');
          input.type = 'text';
          input.inputMode = 'decimal';
          input.spellcheck = false;
        }
        input.dataset.path = n.path;
        input.title = n.path + (n.place ? ', ' + n.place : ', left out of the file');
        input.value = changes.has(n.path) ? changes.get(n.path) : n.value;
        input.addEventListener('input', () => edited(input));
        label.appendChild(input);
        set.appendChild(label);
      }
      box.appendChild(set);
    }
    marks();
  }

  function drawOdds(run) {
    const box = $('fight-odds');
    box.replaceChildren();
    for (const f of run.fights || []) {
      const exact = (x) => typeof x === 'string' ? x : x.estimate;
      const p = element('p');
      p.dataset.fight = f.name;
      p.dataset.heroesWin = exact(f.heroes_win);
      p.appendChild(element('strong', f.name));
      p.appendChild(document.createTextNode(
        ': heroes win ' + percent(f.heroes_win) + ', foes win ' + percent(f.foes_win) +
        ', undecided ' + percent(f.undecided) + (f.sampled ? ' (sampled)' : '')));
      box.appendChild(p);
    }
    if (!box.firstChild) box.appendChild(element('p', 'The roster has no fights.', 'note'));
  }

  // The report's sections as the server drew them, its style with them.
  function drawReport(html) {
    const page = new DOMParser().parseFromString(html, 'text/html');
    const style = page.querySelector('style');
    reportStyle.textContent = style ? style.textContent : '';
    const heading = page.body.querySelector('h1');
    if (heading) heading.remove();
    $('report').replaceChildren(...page.body.childNodes);
  }

  async function recompute() {
    const mine = ++asked;
    const q = query();
    const sent = performance.now();
    let run, report;
    try {
      const answers = await Promise.all([api('/api/run', q), api('/api/report', q)]);
      const failed = answers.find((a) => !a.ok);
      if (failed) {
        const e = await failed.json();
        if (mine !== asked) return;
        notes.run = e.error;
        refused = sets().map(split).map((p) => p[0])
          .find((path) => e.error.includes('--set ' + path + '=')) || '';
        document.body.classList.add('stale');
        showNotes();
        marks();
        return;
      }
      run = await answers[0].json();
      report = await answers[1].text();
    } catch (e) {
      if (mine !== asked) return;
      notes.run = 'The server does not answer: ' + e.message;
      document.body.classList.add('stale');
      showNotes();
      return;
    }
    if (mine !== asked) return;
    const answered = performance.now();
    drawOdds(run);
    drawReport(report);
    notes.run = '';
    refused = '';
    showNotes();
    marks();
    document.body.classList.toggle('stale', stale);
    // Laid out: the time from the change to the page redrawn, for tests.
    void document.body.offsetHeight;
    const drawn = performance.now();
    document.body.dataset.answerMs = (answered - sent).toFixed(1);
    document.body.dataset.redrawMs = (drawn - sent).toFixed(1);
    document.body.dataset.sinceChangeMs = (drawn - changedAt).toFixed(1);
    document.body.dataset.drawn = String(mine);
  }

  async function look() {
    // One look at a time; one asked for meanwhile follows it.
    if (looking) {
      lookAgain = true;
      return;
    }
    looking = true;
    try {
      // A look the server leaves unanswered for 30 s (far longer than a
      // busy server takes to read the file) is given up, so that the looks
      // go on and the page recovers when the server does.
      const a = await api('/api/roster', '', { signal: AbortSignal.timeout(30000) });
      const doc = await a.json();
      if (!a.ok) throw new Error(doc.error);
      // The server back after it did not answer: the numbers asked again.
      const back = notes.server !== '';
      notes.server = '';
      if (doc.version === version) {
        if (back) {
          showNotes();
          recompute();
        }
        return;
      }
      version = doc.version;
      file = doc.file;
      stale = doc.stale;
      notes.errors = doc.errors;
      numbers = new Map();
      for (const e of doc.entries) for (const n of e.numbers) numbers.set(n.path, n);
      // A change whose number is gone is set aside, and taken up again if
      // the number comes back (a file read while its editor was writing it).
      for (const [path, value] of [...parked]) {
        if (!numbers.has(path)) continue;
        parked.delete(path);
        if (!changes.has(path)) changes.set(path, value);
      }
      for (const [path, value] of [...changes]) {
        const n = numbers.get(path);
        if (!n) parked.set(path, value);
        if (!n || n.value === value) changes.delete(path);
      }
      notes.gone = [...parked].map(([path, value]) => path + '=' + value);
      $('save').textContent = 'Save into ' + file;
      drawEntries(doc.entries);
      drawChanges();
      keepAddress();
      showNotes();
      // A file with errors: the last good reading's numbers, marked so.
      if (stale) document.body.classList.add('stale');
      recompute();
    } catch (e) {
      notes.server = 'The server does not answer: ' + e.message;
      document.body.classList.add('stale');
      showNotes();
    } finally {
      looking = false;
      if (lookAgain) {
        lookAgain = false;
        look();
      }
    }
  }

  async function save() {
    notes.save = '';
    notes.reload = false;
    const count = changes.size;
    try {
      const a = await api('/api/save', '', {
        method: 'POST',
        headers: { 'X-Tarnvale-Token': token, 'Content-Type': 'application/json' },
        body: JSON.stringify({ version: version, set: sets() }),
      });
      const answer = await a.json();
      if (a.status === 409) {
        notes.save = answer.error;
        notes.reload = true;
      } else if (!a.ok) {
        notes.save = 'Not saved: ' + answer.error;
        notes.reload = false;
      } else {
        changes.clear();
        notes.save = 'Saved ' + count + (count === 1 ? ' change' : ' changes') + ' into ' + file + '.';
        version = '';
        await look();
      }
    } catch (e) {
      notes.save = 'Not saved: ' + e.message;
    }
    showNotes();
  }

  $('undo-all').addEventListener('click', () => {
    for (const [path] of changes) {
      const i = inputFor(path), n = numbers.get(path);
      if (i && n) i.value = n.value;
    }
    changes.clear();
    parked.clear();
    notes.gone = [];
    showNotes();
    changed(0);
  });
  $('save').addEventListener('click', save);
  look();
  setInterval(look, 500);
})();
)js";

}  // namespace

// Edits can overtake answers, so each recompute takes the next value of the counter asked and
// compares it after its awaits: if recompute 4 starts while 3 is waiting, the answer to 3 is
// dropped, even when it comes last. A value typed back to the file's own text is no longer a
// change, but the comparison is of text: over a file's 12, typing 12.0 remains a change. A set is
// cut at its first = outside quotes, so "a=b".hp=12 gives the path "a=b".hp and the value 12.
std::string live_page_html(const std::string& file) {
    // A look that finds the version it already has redraws no inputs, so typing is not disturbed.
    // With a new version the parked changes come back first, then a change whose number is gone is
    // parked and one that now equals the file's value is dropped. Emptying version makes the next
    // look treat the roster as new, which is how a finished save and the reload button bring the
    // file's numbers in. After a 409 the changes are kept, so the reload lays them over the
    // numbers just read.
    std::ostringstream out;
    // The title goes in raw because open_page turns it into markup text itself; doing so here too
    // would show the escapes. The heading below is written directly and so needs its own
    // markup_text.
    open_page(out, "Live balance: " + file, live_rules());
    // The script finds these elements by id: notes, entries, none, changes, undo-all, save,
    // fight-odds and report. If one is missing, the lookup gives null and the drawing that uses it
    // throws. The page starts in the state of no changes, with the note shown and both buttons
    // disabled, until the first look fills it; drawChanges then switches them by the number of
    // changes. The report box gets the body of the report's page without its h1, since this page
    // has a heading of its own.
    out << "<h1>Live balance of " << markup_text(file) << "</h1>\n"
        << "<p class=\"note\">Every number of the roster is an input: a change is worked out "
           "at once, exactly, by the game's own rules, and the report below drawn again. The "
           "changes stay in this page's address until they are saved into the file; a change "
           "the file makes shows here within a second.</p>\n"
        << "<div id=\"notes\" role=\"status\" aria-live=\"polite\"></div>\n"
        << "<div class=\"live\">\n<aside class=\"roster\">\n<h2>Roster</h2>\n"
           "<div id=\"entries\"></div>\n</aside>\n<main>\n"
           "<section class=\"changes\">\n<h2>Changes from the file</h2>\n"
           "<p class=\"note\" id=\"none\">None: the numbers are the file's.</p>\n"
           "<ul id=\"changes\"></ul>\n<p class=\"buttons\"><button type=\"button\" "
           "id=\"undo-all\" disabled>Undo all</button><button type=\"button\" id=\"save\" "
           "disabled>Save into the file</button></p>\n</section>\n"
           "<section class=\"odds\">\n<h2>Who wins</h2>\n<div id=\"fight-odds\"></div>\n"
           "</section>\n<div id=\"report\"></div>\n</main>\n</div>\n"
        << "<script>" << live_script << "</script>\n";
    // The script is written after the boxes, as the last thing in the body, because it runs as
    // soon as it is parsed and at once hangs its clicks on undo-all and save; earlier in the page
    // they would not exist yet. It goes out without markup_text, as a browser does not decode
    // entities inside a script and escaped < and && would break it. For the same reason its text
    // must never contain a closing script tag.
    close_page(out);
    // Nothing in the result but the file's name varies: the roster's numbers, the token and the
    // changes reach the page through the script. Percentages are worked out there too, in whole
    // hundredths with BigInt, so no chance passes through floating point: 1/20000 gives (20000 +
    // 20000) / 40000 = 1, padded to 001 and shown as 0.01%, and 1/3 gives 20003 / 6 = 3333, shown
    // as 33.33%.
    return out.str();
}

}  // namespace tarnvale_balance
