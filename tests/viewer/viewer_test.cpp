// The viewer: what each key does to the top anchor, the first visible column and
// the page, over fixture texts.
#include <string>
#include <vector>

#include "platform/services.h"
#include "screen/adapter.h"
#include "screen/keyboard_guards.h"
#include "test_support.h"
#include "textbuf/step_lines.h"
#include "textbuf/text_buffer.h"
#include "viewer/find_text.h"
#include "viewer/show_file.h"

namespace {

using testpc::Extended;
using testpc::Key;
using testpc::ScriptedKey;

const ScriptedKey Home = Extended(0x47), End = Extended(0x4F), PgUp = Extended(0x49),
                  PgDn = Extended(0x51), Up = Extended(0x48), Down = Extended(0x50),
                  Left = Extended(0x4B), Right = Extended(0x4D), Enter = Key(13), Esc = Key(27);

std::string Lines(int count, int width = 10) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    std::string line = "line " + std::to_string(i) + " ";
    while (static_cast<int>(line.size()) < width) line += static_cast<char>('a' + line.size() % 26);
    text += line + "\r\n";
  }
  return text;
}

// The anchor of 1-based line k of a text: the k-1 th carriage return, or 0.
TextPos Anchor(const std::string& text, int k) {
  TextPos at = 0;
  for (int n = 1; n < k; ++n) at = static_cast<TextPos>(text.find('\r', at) + 1);
  return at;
}

struct Observed {
  TextPos top;
  uint8_t column;
  uint32_t cellAccesses;
  std::string firstRow, lastRow;
};
std::vector<Observed> g_observed;

void Observe() {
  g_observed.push_back({g_viewPosition.top, g_viewPosition.firstColumn,
                        testpc::g_test.videoCellAccesses, ScreenRow(1), ScreenRow(24)});
}

struct Expect {
  ScriptedKey key;
  TextPos top;
  uint8_t column;
  bool redraw;
  // What the first text row begins with; "" for a blank row, null: not looked at.
  const char* firstRow;
};

struct Screen;

class ViewerTest : public PcTest {
 protected:
  // Loads the text and runs the viewer over the keys, then Esc; gives the
  // screen as the last key left it.
  Screen ScreenAfter(const std::string& bytes, const std::vector<ScriptedKey>& keys);

  TextBuffer text;
  TextPos endOfText = 0;
  uint32_t lineCount = 0;  // as the heading counts them

  void Load(const std::string& bytes) {
    uint16_t error = 0;
    AllocBlock(static_cast<uint32_t>(bytes.size() + 2), text.block, error);
    BlockPoke(text.block, 0, 26);
    for (size_t i = 0; i < bytes.size(); ++i)
      BlockPoke(text.block, static_cast<uint32_t>(i + 1), static_cast<uint8_t>(bytes[i]));
    BlockPoke(text.block, static_cast<uint32_t>(bytes.size() + 1), 26);
    uint16_t left = 0xFFFF;
    endOfText = 0;
    StepLines(text, endOfText, left, LineEnd, Sentinel, Forwards);
    lineCount = 65536u - left;
  }

  // Runs the viewer over the steps (each ends with the key's effect seen before
  // the next key arrives), then Enter.
  void Run(const std::vector<Expect>& steps, uint16_t rows = 24) {
    std::vector<ScriptedKey> keys;
    for (const Expect& s : steps) keys.push_back(s.key);
    keys.push_back(Enter);
    testpc::g_test.keys = keys;
    testpc::g_test.afterKey = Observe;
    g_observed.clear();
    KeyCode last = 0;
    ShowFile("HEADING", text, 0, endOfText, lineCount, 8, 79, 31, 2, rows, last);
    EXPECT_EQ(last, 13);
    ASSERT_EQ(g_observed.size(), steps.size() + 1);
    EXPECT_EQ(testpc::g_test.keysAfterScript, 0u);
    for (size_t i = 0; i < steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i));
      const Observed& after = g_observed[i + 1];
      EXPECT_EQ(after.top, steps[i].top);
      EXPECT_EQ(after.column, steps[i].column);
      EXPECT_EQ(after.cellAccesses != g_observed[i].cellAccesses, steps[i].redraw);
      if (steps[i].firstRow == nullptr) continue;  // not looked at
      const std::string expected = steps[i].firstRow;
      EXPECT_EQ(after.firstRow.substr(0, expected.size()), expected);
      if (expected.empty()) {
        EXPECT_EQ(after.firstRow, std::string(80, ' '));
      }
    }
  }
};

TEST_F(ViewerTest, EntryDrawsTheHeadingAndFirstPageAndPlacesTheCursor) {
  Load(Lines(30));
  testpc::g_test.keys = {Esc};
  KeyCode last = 0;
  ShowFile("NAME.TXT   12 bytes", text, 0, endOfText, lineCount, 8, 0x4F, 0x1F, 2, 24, last);
  EXPECT_EQ(last, 27);
  EXPECT_EQ(ScreenRow(0), "NAME.TXT   12 bytes" + std::string(57, ' ') + " Top");
  EXPECT_EQ(AttributeAt(0, 79), 0x4F);
  EXPECT_EQ(ScreenRow(1).substr(0, 7), "line 1 ");
  EXPECT_EQ(ScreenRow(24).substr(0, 8), "line 24 ");
  EXPECT_EQ(AttributeAt(24, 79), 0x1F);
  EXPECT_EQ(pc::CursorRow(), 1);
  EXPECT_EQ(pc::CursorColumn(), 0);
}

TEST_F(ViewerTest, EmptyFile) {
  Load("");
  Run({{Up, 0, 1, false, ""},
       {Down, 1, 1, true, ""},
       {Down, 1, 1, false, ""},
       {PgDn, 1, 1, false, ""},
       {PgUp, 0, 1, true, ""},
       {PgDn, 1, 1, true, ""},
       {Up, 0, 1, true, ""}});
}

TEST_F(ViewerTest, TextShorterThanThePage) {
  const std::string t = Lines(5);
  Load(t);
  EXPECT_EQ(endOfText, t.size() + 1);
  Run({{PgDn, endOfText, 1, true, ""},
       {PgDn, endOfText, 1, false, ""},
       {PgUp, 0, 1, true, "line 1 "}});
  // A text ending in CR LF has an empty last line, shown in the row after line 5.
  EXPECT_EQ(g_observed.back().firstRow.substr(0, 7), "line 1 ");
}

TEST_F(ViewerTest, EndThenPgUpThenUpAndDownFromTheLastLine) {
  const std::string t = Lines(100);
  Load(t);
  const TextPos lastCr = Anchor(t, 101);  // the anchor of the empty line after CR_100
  Run({{End, endOfText, 1, true, ""},
       {End, endOfText, 1, false, ""},
       {PgUp, Anchor(t, 101 - 23), 1, true, "line 78 "},
       {End, endOfText, 1, true, ""},
       {Up, lastCr, 1, true, ""},  // the empty last line: the page still looks blank
       {Up, Anchor(t, 100), 1, true, "line 100 "},
       {Down, lastCr, 1, true, ""},
       {Down, endOfText, 1, true, ""},
       {Down, endOfText, 1, false, ""},
       {Home, 0, 1, true, "line 1 "},
       {Home, 0, 1, false, "line 1 "}});
}

TEST_F(ViewerTest, PagingMovesByWholePagesAndPgUpNearTheStartLandsOnIt) {
  const std::string t = Lines(100);
  Load(t);
  Run({{PgDn, Anchor(t, 25), 1, true, "line 25 "},
       {PgDn, Anchor(t, 49), 1, true, "line 49 "},
       {Up, Anchor(t, 48), 1, true, "line 48 "},
       {PgUp, Anchor(t, 24), 1, true, "line 24 "},
       {PgUp, 0, 1, true, "line 1 "},
       {PgUp, 0, 1, false, "line 1 "},
       {Down, Anchor(t, 2), 1, true, "line 2 "},
       {PgUp, 0, 1, true, "line 1 "}});
}

TEST_F(ViewerTest, SidewaysMovesAColumnAtATimeBetween1And160) {
  std::string wide;
  for (int i = 0; i < 300; ++i) wide += static_cast<char>('0' + i % 10);
  const std::string t = wide + "\r\n" + Lines(40);
  Load(t);
  std::vector<Expect> steps = {{Left, 0, 1, false, "0123"},
                               {Right, 0, 2, true, "1234"},
                               {Home, 0, 1, true, "0123"},
                               {Home, 0, 1, false, "0123"}};
  for (int i = 0; i < 159; ++i)
    steps.push_back({Right, 0, static_cast<uint8_t>(2 + i), true, nullptr});
  steps.back().firstRow = "9012";  // column 160 holds the 160th byte
  steps.push_back({Right, 0, 160, false, "9012"});
  steps.push_back({Down, Anchor(t, 2), 160, true, ""});  // the line below is short
  steps.push_back({Left, Anchor(t, 2), 159, true, ""});
  steps.push_back({Up, 0, 159, true, "8901"});
  Run(steps);
  EXPECT_EQ(g_observed[163].firstRow.substr(79, 1), "8");  // column 239
}

TEST_F(ViewerTest, IgnoredKeysAreReadWithoutARedraw) {
  Load(Lines(50));
  Run({{Key('a'), 0, 1, false, "line 1 "},
       {Key('x'), 0, 1, false, "line 1 "},
       {Key(9), 0, 1, false, "line 1 "},
       {Extended(0x3B), 0, 1, false, "line 1 "},                      // F1
       {ScriptedKey{{0, 0x75, 0x4F, true}}, 0, 1, false, "line 1 "},  // Ctrl-End
       {ScriptedKey{{0, 0x76, 0x51, true}}, 0, 1, false, "line 1 "},  // Ctrl-PgDn
       {testpc::CtrlKey('c'), 0, 1, false, "line 1 "},
       {testpc::RawPair(0, 0), 0, 1, false, "line 1 "}});
}

TEST_F(ViewerTest, PagerLettersActAsTheKeysTheyStandFor) {
  const std::string t = Lines(100);
  Load(t);
  Run({{Key(' '), Anchor(t, 25), 1, true, "line 25 "},
       {Key('j'), Anchor(t, 26), 1, true, "line 26 "},
       {Key('b'), Anchor(t, 2), 1, true, "line 2 "},
       {Key('k'), 0, 1, true, "line 1 "},
       {Key('k'), 0, 1, false, "line 1 "},
       {Key('b'), 0, 1, false, "line 1 "},
       {Right, 0, 2, true, nullptr},
       {Key('G'), endOfText, 1, true, ""},
       {Key('G'), endOfText, 1, false, ""},
       {Key(' '), endOfText, 1, false, ""},
       {Key('j'), endOfText, 1, false, ""},
       {Right, endOfText, 2, true, ""},
       {Key('g'), 0, 1, true, "line 1 "},
       {Key('g'), 0, 1, false, "line 1 "},
       {Key('J'), 0, 1, false, "line 1 "}});  // only the letters named, and in their case
  for (char quit : {'q', 'Q'}) {
    SCOPED_TRACE(quit);
    testpc::g_test.keys = {Key(quit)};
    testpc::g_test.nextKey = 0;
    testpc::g_test.afterKey = nullptr;
    KeyCode last = 0;
    ShowFile("HEADING", text, 0, endOfText, lineCount, 8, 79, 31, 2, 24, last);
    EXPECT_EQ(last, 27);  // what the file loop takes for Esc: the run ends
    EXPECT_EQ(testpc::g_test.keysAfterScript, 0u);
  }
}

TEST_F(ViewerTest, PagesOf49And42Rows) {
  const std::string t = Lines(200);
  for (uint16_t rows : {uint16_t{49}, uint16_t{42}}) {
    SCOPED_TRACE(rows);
    StartPc(7);
    Load(t);
    const std::string first = "line " + std::to_string(rows + 1) + " ";
    Run({{PgDn, Anchor(t, rows + 1), 1, true, first.c_str()}}, rows);
    EXPECT_EQ(ScreenRow(rows).substr(0, 8), "line " + std::to_string(2 * rows) + " ");
  }
}

// The display comes to show other rows while a file is viewed, as a resized
// terminal does: the page takes the rows below the heading at once (at least 1,
// never more than the mode has), keeps its top line and first column, and PgDn
// then steps by the new page. Each look is taken just before the next input.
// How the start of line k of Lines() shows from the first visible column on.
std::string Shifted(int k, uint8_t column) {
  return ("line " + std::to_string(k) + " ").substr(column - 1);
}

TEST_F(ViewerTest, ThePageFollowsTheRowsTheScreenShows) {
  const std::string t = Lines(300);
  struct Step {
    ScriptedKey input;
    int topLine;
    bool redraw;
    int lastRow;  // the page's last row, which shows line topLine + lastRow - 1
  };
  const struct {
    const char* name;
    bool eightByEight;  // the 50-row mode, with a page of 49 to begin with
    std::vector<Step> steps;
  } cases[] = {
      {"25-row mode",
       false,
       {{Right, 1, true, 24},
        {PgDn, 25, true, 24},
        {testpc::Resize(20), 25, true, 19},
        {PgDn, 44, true, 19},
        {testpc::Resize(40), 44, true, 24},  // grown: filled down to the mode's last row
        {testpc::Resize(30), 44, false, 24},
        {PgUp, 20, true, 24},
        {testpc::Resize(1), 20, true, 1},
        {PgDn, 21, true, 1}}},
      {"50-row mode",
       true,
       {{testpc::Resize(40), 1, true, 39},
        {PgDn, 40, true, 39},
        {testpc::Resize(70), 40, true, 49},
        {PgDn, 89, true, 49}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartPc(7);
    if (c.eightByEight) LoadTextFont(0);
    Load(t);
    struct Look {
      TextPos top;
      uint8_t column;
      uint32_t cellAccesses;
      std::vector<std::string> rows;
    };
    static std::vector<Look> looks;
    looks.clear();
    testpc::g_test.afterKey = [] {
      Look look{
          g_viewPosition.top, g_viewPosition.firstColumn, testpc::g_test.videoCellAccesses, {}};
      for (int row = 0; row < 50; ++row) look.rows.push_back(ScreenRow(row));
      looks.push_back(look);
    };
    testpc::g_test.keys.clear();
    for (const Step& s : c.steps) testpc::g_test.keys.push_back(s.input);
    testpc::g_test.keys.push_back(Enter);
    KeyCode last = 0;
    ShowFile("HEADING", text, 0, endOfText, lineCount, 8, 79, 31, 2, c.eightByEight ? 49 : 24,
             last);
    EXPECT_EQ(last, 13);
    ASSERT_EQ(looks.size(), c.steps.size() + 1);
    const uint8_t column = c.eightByEight ? 1 : 2;  // the 25-row case starts with Right
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i));
      const Step& s = c.steps[i];
      const Look& after = looks[i + 1];
      EXPECT_EQ(after.top, Anchor(t, s.topLine));
      EXPECT_EQ(after.column, column);
      EXPECT_EQ(after.cellAccesses != looks[i].cellAccesses, s.redraw);
      const std::string top = Shifted(s.topLine, column);
      const std::string bottom = Shifted(s.topLine + s.lastRow - 1, column);
      EXPECT_EQ(after.rows[1].substr(0, top.size()), top);
      EXPECT_EQ(after.rows[s.lastRow].substr(0, bottom.size()), bottom);
    }
  }
}

TEST_F(ViewerTest, AByte26InTheMiddleEndsTheText) {
  const std::string t = Lines(3) + "\x1A" + Lines(50);
  Load(t);
  EXPECT_EQ(endOfText, Lines(3).size() + 1);
  Run({{End, endOfText, 1, true, ""},
       {PgUp, 0, 1, true, "line 1 "},
       {PgDn, endOfText, 1, true, ""},
       {Up, Anchor(t, 4), 1, true, ""},
       {Up, Anchor(t, 3), 1, true, "line 3 "}});
  EXPECT_EQ(g_observed.back().lastRow, std::string(80, ' '));
}

TEST_F(ViewerTest, MoreThan65535LineEndsNeverTakeTheTopPastTheStopByte) {
  const std::string t = std::string(65540, '\r') + "T";
  Load(t);
  EXPECT_EQ(endOfText, 65535u);
  const TextPos stop = 65542;
  Run({{End, 65535, 1, true, ""},
       {PgDn, 65535, 1, false, ""},
       {Up, 65534, 1, true, ""},
       {PgDn, stop, 1, true, ""},  // met the stop byte: the top rests on it
       {Down, stop, 1, false, ""},
       {PgDn, stop, 1, false, ""},
       {Up, 65540, 1, true, "T"},
       {Down, stop, 1, true, ""},
       {Home, 0, 1, true, ""}});
}

// The find: key scripts and the screens they leave.

std::vector<ScriptedKey> Typed(const std::string& text) {
  std::vector<ScriptedKey> keys;
  for (char c : text) keys.push_back(Key(static_cast<uint8_t>(c)));
  return keys;
}

std::vector<ScriptedKey> operator+(std::vector<ScriptedKey> a, const std::vector<ScriptedKey>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<ScriptedKey> Find(const std::string& text) {
  return Typed("/" + text) + std::vector<ScriptedKey>{Enter};
}

std::vector<ScriptedKey> Repeat(ScriptedKey key, int times) {
  return std::vector<ScriptedKey>(static_cast<size_t>(times), key);
}

struct Screen {
  std::string heading, firstRow;
  TextPos top;
  uint8_t column;
  std::string lit;  // the first text row: '#' for a cell in the heading colour, else '.'
  int cursorRow, cursorColumn;
};
std::vector<Screen> g_screens;

void TakeScreen() {
  Screen s{ScreenRow(0), ScreenRow(1),    g_viewPosition.top, g_viewPosition.firstColumn,
           "",           pc::CursorRow(), pc::CursorColumn()};
  for (int c = 0; c < 80; ++c) s.lit += AttributeAt(1, c) == 79 ? '#' : '.';
  g_screens.push_back(s);
}

Screen ViewerTest::ScreenAfter(const std::string& bytes, const std::vector<ScriptedKey>& keys) {
  Load(bytes);
  testpc::g_test.keys = keys;
  testpc::g_test.keys.push_back(Esc);
  testpc::g_test.afterKey = TakeScreen;
  g_screens.clear();
  KeyCode last = 0;
  ShowFile("HEADING", text, 0, endOfText, lineCount, 8, 79, 31, 2, 24, last);
  EXPECT_GT(g_screens.size(), keys.size());
  return g_screens.size() > keys.size() ? g_screens[keys.size()] : Screen{};
}

struct FindCase {
  const char* what;
  const std::string& text;
  std::vector<ScriptedKey> keys;
  std::string heading;   // what the heading row begins with
  std::string firstRow;  // what the first text row begins with
  uint8_t column;        // the first visible column
  int litFrom, lit;      // the first text row's cells in the heading colour
  int64_t top = -1;      // the top anchor, when the first row alone would not tell
  int cursorColumn = 0;  // in the heading row when not 0; else at the page's top left
};

// Each script runs from a fresh start of the viewer; its screen is the one its
// last key leaves.
TEST_F(ViewerTest, FindKeyScripts) {
  const std::string words =
      "alpha\r\nBeta one\r\ngamma\r\nthe beta two\r\ndelta\tbeta three\r\nomega beta\r\nlast";
  const std::string wide = "top\r\n" + std::string(120, '.') + "needle!\r\nshort needle\r\n";
  const std::string longer = "top\r\n\t" + std::string(150, '.') + "needle\r\n";
  const std::string indented = "top\r\nxx needle\r\n";
  const std::string at79 = "top\r\n" + std::string(78, '.') + "needle\r\n";
  const std::string at80 = "top\r\n" + std::string(79, '.') + "needle\r\n";
  const std::string at195 = "top\r\n" + std::string(194, 'x') + "NEEDLE\r\n";
  const std::string many = Lines(1000);
  const std::string far = Lines(7000);  // 84,000 bytes
  const std::string crs = std::string(65540, '\r') + "T";
  const std::vector<ScriptedKey> toLine5 = Find("beta") + Typed("nn");
  const std::string find60 = "Find: " + std::string(60, 'x');
  const FindCase cases[] = {
      {"found on the next line, in the other case", words, Find("beta"), "HEADING", "Beta one", 1,
       0, 4},
      {"typed in capitals", words, Find("GAMMA"), "HEADING", "gamma", 1, 0, 5},
      {"n goes on", words, Find("beta") + Typed("n"), "HEADING", "the beta two", 1, 4, 4},
      {"a tab before it, expanded", words, toLine5, "HEADING", "delta   beta three", 1, 8, 4},
      {"at a line's end", words, toLine5 + Typed("n"), "HEADING", "omega beta", 1, 6, 4},
      {"from the last match: no wrap, the page stays", words, toLine5 + Typed("nn"), "Not found.",
       "omega beta", 1, 6, 4},
      {"the next key puts the heading back", words, toLine5 + Typed("nn") + std::vector{Down},
       "HEADING", "last", 1, 0, 0},
      {"a text newly typed: the top line itself", words, Repeat(Down, 6) + Find("a"), "HEADING",
       "last", 1, 1, 1},
      {"found on the top line, n goes on after it", words, Repeat(Down, 6) + Find("a") + Typed("n"),
       "Not found.", "last", 1, 1, 1},
      {"line 1 from the start", words, Find("alpha"), "HEADING", "alpha", 1, 0, 5, 0},
      {"n after line 1", words, Find("a") + Typed("n"), "HEADING", "Beta one", 1, 3, 1},
      {"n where the text was not last found: the top line itself", words,
       Find("beta") + std::vector{Down, Down} + Typed("n"), "HEADING", "the beta two", 1, 4, 4},
      {"N from the middle", words, toLine5 + Typed("N"), "HEADING", "the beta two", 1, 4, 4},
      {"N to the first, then no further", words, toLine5 + Typed("NNN"), "Not found.", "Beta one",
       1, 0, 4},
      {"a tab is a byte, not a blank", words, Find("delta beta"), "Not found.", "alpha", 1, 0, 0},
      {"no match across a line end", words, Find("alphaBeta"), "Not found.", "alpha", 1, 0, 0},
      {"found far below", many, Find("line 700 "), "HEADING", "line 700 ", 1, 0, 9},
      {"beyond column 80: the whole match, moving as little as shows it", wide, Find("needle"),
       "HEADING", std::string(74, '.') + "needle", 47, 74, 6},
      {"far along a long line, a tab before it", longer, Find("needle"), "HEADING",
       std::string(74, '.') + "needle", 85, 74, 6},
      {"at columns 79 to 84", at79, Find("needle"), "HEADING", std::string(74, '.') + "needle", 5,
       74, 6},
      {"at column 195", at195, Find("NEEDLE"), "HEADING", std::string(74, 'x') + "NEEDLE", 121, 74,
       6},
      {"left of the screen: to the match's first column", wide, Find("needle") + Typed("n"),
       "HEADING", "needle", 7, 0, 6},
      {"from column 160 to a match at column 80", at80, Repeat(Right, 159) + Find("needle"),
       "HEADING", "needle", 80, 0, 6},
      {"on screen: the first column stays", indented, Repeat(Right, 2) + Find("needle"), "HEADING",
       " needle", 3, 1, 6},
      {"Esc closes the find line, the page unchanged", words,
       std::vector{Down} + Typed("/bet") + std::vector{Esc}, "HEADING", "Beta one", 1, 0, 0},
      {"after Esc the keys move the page again", words,
       std::vector{Down} + Typed("/bet") + std::vector{Esc, Down}, "HEADING", "gamma", 1, 0, 0},
      {"Backspace takes the last byte off", words,
       Typed("/") + std::vector{Key(8)} + Typed("gammx") + std::vector{Key(8)} + Typed("a") +
           std::vector{Enter},
       "HEADING", "gamma", 1, 0, 5},
      {"cursor keys do nothing in the find line", words,
       Typed("/be") + std::vector{Left, Home, PgDn, Key(9)} + Typed("ta") + std::vector{Enter},
       "HEADING", "Beta one", 1, 0, 4},
      {"60 bytes at most", words, Typed("/" + std::string(61, 'x')), find60, "alpha", 1, 0, 0, -1,
       66},
      {"the letters typed as text", words, Typed("/qQ gGjkbnN"), "Find: qQ gGjkbnN ", "alpha", 1, 0,
       0, -1, 16},
      {"bytes above 127 typed", words, Typed("/") + std::vector{testpc::RawPair(0x82, 0)},
       "Find: \x82 ", "alpha", 1, 0, 0, -1, 7},
      {"an empty Enter searches again", words, Find("beta") + Find(""), "HEADING", "the beta two",
       1, 4, 4},
      {"an empty Enter before any search does nothing", words, Find(""), "HEADING", "alpha", 1, 0,
       0, 0},
      {"n and N before any search do nothing", words, Typed("nN"), "HEADING", "alpha", 1, 0, 0, 0},
      {"a text over 64 KB", far, Find("line 6000 "), "HEADING", "line 6000 ", 1, 0, 10},
      {"65,535 line ends: nothing beyond the end of text", crs, Find("t"), "Not found.", "", 1, 0,
       0, 0},
      {"65,535 line ends: past the end of text, up to the stop byte", crs,
       std::vector{End, Up, PgDn, Up, Up, Up} + Find("t"), "HEADING", "T", 1, 0, 1, 65540},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.what);
    StartPc(7);
    const Screen s = ScreenAfter(c.text, c.keys);
    EXPECT_EQ(s.heading.substr(0, c.heading.size()), c.heading);
    if (c.heading == "HEADING") {  // the page's place aside
      EXPECT_EQ(s.heading.substr(0, 76), "HEADING" + std::string(69, ' '));
    }
    EXPECT_EQ(s.firstRow.substr(0, c.firstRow.size()), c.firstRow);
    if (c.firstRow.empty()) {
      EXPECT_EQ(s.firstRow, std::string(80, ' '));
    }
    EXPECT_EQ(s.column, c.column);
    EXPECT_EQ(s.lit, std::string(c.litFrom, '.') + std::string(c.lit, '#') +
                         std::string(80 - c.litFrom - c.lit, '.'));
    if (c.top >= 0) {
      EXPECT_EQ(s.top, c.top);
    }
    EXPECT_EQ(s.cursorRow, c.cursorColumn != 0 ? 0 : 1);
    EXPECT_EQ(s.cursorColumn, c.cursorColumn);
  }
}

// A resize while the find line is open: the page follows at once, under the
// find line, which stays open with its cursor.
TEST_F(ViewerTest, ThePageFollowsTheRowsWhileTheFindLineIsOpen) {
  const std::string t = Lines(100);
  Load(t);
  struct Look {
    uint32_t cellAccesses;
    std::string heading;
    int cursorRow;
  };
  static std::vector<Look> looks;
  looks.clear();
  testpc::g_test.afterKey = [] {
    looks.push_back({testpc::g_test.videoCellAccesses, ScreenRow(0), pc::CursorRow()});
  };
  testpc::g_test.keys = Typed("/x") + std::vector{testpc::Resize(10), Esc, PgDn, Enter};
  KeyCode last = 0;
  ShowFile("HEADING", text, 0, endOfText, lineCount, 8, 79, 31, 2, 24, last);
  ASSERT_EQ(looks.size(), 6u);
  EXPECT_GT(looks[3].cellAccesses, looks[2].cellAccesses);  // drawn again after the resize
  EXPECT_EQ(looks[3].heading.substr(0, 8), "Find: x ");
  EXPECT_EQ(looks[3].cursorRow, 0);
  EXPECT_EQ(g_viewPosition.top, Anchor(t, 10));  // PgDn then paged by the 9 rows shown
}

// The text is kept for the next file, the line it was found on is not: n in
// the next file looks at its top line too.
TEST_F(ViewerTest, TheLastTextIsKeptForTheNextFile) {
  Load("one\r\ntwo\r\nthree\r\ntwo");
  testpc::g_test.keys = Find("two");
  KeyCode last = 0;
  ShowFile("HEADING", text, 0, endOfText, lineCount, 8, 79, 31, 2, 24, last);
  EXPECT_EQ(last, 13);  // the Enter after the script: the find line's Enter did not end it
  EXPECT_EQ(g_viewPosition.top, Anchor("one\r\ntwo\r\nthree\r\ntwo", 2));
  // The same anchor for line 2 as in the first file.
  Load("six\r\ntwo\r\n");
  testpc::g_test.keys = std::vector{Down} + Typed("n") + std::vector{Esc};
  testpc::g_test.nextKey = 0;
  testpc::g_test.afterKey = TakeScreen;
  g_screens.clear();
  ShowFile("HEADING", text, 0, endOfText, lineCount, 8, 79, 31, 2, 24, last);
  ASSERT_EQ(g_screens.size(), 3u);  // the last as n left it
  EXPECT_EQ(g_screens[2].top, 4u);
  EXPECT_EQ(g_screens[2].heading.substr(0, 7), "HEADING");  // found on the top line
  EXPECT_EQ(g_screens[2].lit.substr(0, 4), "###.");
}

}  // namespace

namespace {

// The page's place in the heading's last 4 columns, as each script leaves it.
TEST_F(ViewerTest, ThePlaceInTheHeadingFollowsEveryMove) {
  const std::string hundred = Lines(99);  // 100 lines, the last one empty
  const std::string ten = Lines(9);
  const std::string crs = std::string(65540, '\r') + "T";
  const struct {
    const char* what;
    const std::string& text;
    std::vector<ScriptedKey> keys;
    const char* place;
    bool exact = false;
  } cases[] = {
      {"at the first line", hundred, {}, " Top"},
      {"a page shorter than the screen", ten, {}, " All"},
      {"37 lines above", hundred, Repeat(Down, 37), " 37%"},
      {"a page down", hundred, {PgDn}, " 24%"},
      {"the last line on the page", hundred, Repeat(PgDn, 3) + Repeat(Down, 4), " Bot"},
      {"one line before it", hundred, Repeat(PgDn, 3) + Repeat(Down, 3), " 75%"},
      {"End's blank page", hundred, {End}, " Bot"},
      {"back up from End", hundred, {End, PgUp, Up}, " 75%"},
      {"Home", hundred, Repeat(Down, 50) + std::vector{Home}, " Top"},
      {"a find", hundred, Find("line 60 "), " 59%"},
      {"N from End", hundred, std::vector{End} + Find("line 60 ") + Typed("N"), " 59%"},
      {"the rows shrink: the last line leaves the page", hundred,
       Repeat(PgDn, 3) + Repeat(Down, 4) + std::vector{testpc::Resize(10)}, " 76%"},
      {"65,536 lines: End", crs, {End}, " Bot"},
      {"65,536 lines: from End back", crs, {End, PgUp}, " 99%"},
      {"the exact screens show no place", hundred, Repeat(Down, 37), "    ", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StartPc(7);
    testpc::g_test.exactScreens = c.exact;
    const std::string heading = ScreenAfter(c.text, c.keys).heading;
    EXPECT_EQ(heading.substr(0, 76), "HEADING" + std::string(69, ' '));
    EXPECT_EQ(heading.substr(76), c.place);
  }
}

}  // namespace
