// GML by a streaming reader of our own, in one pass: edges keep the ends in the order the file
// states them (undirected ones too), strings may hold backslash escapes and line breaks as some
// writers produce them, and every attribute goes to its column by name through a hash.
#include "core/GraphBuilder.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace splat::detail {

namespace {

// Longest string or word kept, like the CSV record cap.
constexpr size_t kMaxTokenBytes = 1 << 20;

constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

enum class Token { Key, Number, String, Open, Close, End };

// Splits the file into keys, numbers, strings and brackets, skipping # comments.
class GmlLexer {
public:
  GmlLexer(const QString &path, std::string context, ProgressCallback progress)
      : context_(std::move(context)), progress_(std::move(progress)),
        stage_(QStringLiteral("Reading %1").arg(QFileInfo(path).fileName())) {
    file_.reset(std::fopen(QFile::encodeName(path).constData(), "rb"));
    if (!file_) fail(context_, std::string("cannot open: ") + std::strerror(errno));
    total_ = static_cast<double>(QFileInfo(path).size());
    buffer_.resize(1 << 20);
    reportProgress(progress_, 0.0, stage_, context_);
  }

  const std::string &context() const { return context_; }
  // The line where the token last returned began.
  std::string where() const { return lineContext(context_, tokenLine_); }
  size_t line() const { return tokenLine_; }
  size_t column() const { return tokenColumn_; }
  [[noreturn]] void failHere(const std::string &problem) const { fail(where(), problem); }

  // The next token; text holds a key, a string's decoded content or a number's spelling.
  Token next() {
    text_.clear();
    int c = skipSpace();
    tokenLine_ = line_;
    tokenColumn_ = column_;
    if (c < 0) return Token::End;
    if (c == '[') return Token::Open;
    if (c == ']') return Token::Close;
    if (c == '"') return readString();
    // A word: a key, or an unquoted value (a number, nan, inf, or text some writers leave bare).
    for (;;) {
      text_ += static_cast<char>(c);
      if (text_.size() > kMaxTokenBytes) failHere("word longer than 1 MiB");
      c = peek();
      if (c < 0 || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '[' || c == ']' || c == '"' || c == '#') break;
      c = get();
    }
    const char first = text_[0];
    return std::isalpha(static_cast<unsigned char>(first)) || first == '_' ? Token::Key : Token::Number;
  }

  const std::string &text() const { return text_; }

  void finish() { reportProgress(progress_, 1.0, stage_, context_); }

private:
  int get() {
    if (pos_ == len_) {
      len_ = std::fread(buffer_.data(), 1, buffer_.size(), file_.get());
      pos_ = 0;
      if (len_ == 0) {
        if (std::ferror(file_.get())) fail(context_, std::string("read error: ") + std::strerror(errno));
        return -1;
      }
      if (first_) {
        first_ = false;
        if (len_ >= 3 && std::memcmp(buffer_.data(), "\xEF\xBB\xBF", 3) == 0) pos_ = 3;
        if (pos_ == len_) return get();
      }
      done_ += static_cast<double>(len_);
      if (total_ > 0) reportProgress(progress_, done_ / total_, stage_, context_);
    }
    const char c = buffer_[pos_++];
    if (c == '\0') fail(lineContext(context_, line_), "NUL byte; not a text file");
    if (c == '\n') ++line_, column_ = 0;
    else ++column_;
    return static_cast<unsigned char>(c);
  }
  int peek() {
    if (pos_ == len_) {
      // Refill through get() and step back; the byte stays unread.
      const size_t line = line_, column = column_;
      const int c = get();
      if (c < 0) return c;
      --pos_;
      line_ = line, column_ = column;
      return c;
    }
    return static_cast<unsigned char>(buffer_[pos_]);
  }

  int skipSpace() {
    for (;;) {
      int c = get();
      if (c == '#') {
        while (c >= 0 && c != '\n') c = get();
        continue;
      }
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return c;
    }
  }

  // After the opening quote. Backslash escapes as C writes them (\" \\ \n \t), character
  // entities as the format's own description has them (&quot; &amp; &#38;); line breaks kept.
  Token readString() {
    for (;;) {
      int c = get();
      if (c < 0) failHere("string is not closed");
      if (c == '"') return Token::String;
      if (c == '\\') {
        const int e = get();
        if (e < 0) failHere("string is not closed");
        switch (e) {
        case 'n': text_ += '\n'; break;
        case 't': text_ += '\t'; break;
        case 'r': text_ += '\r'; break;
        case '"': case '\\': case '\'': text_ += static_cast<char>(e); break;
        default: text_ += '\\', text_ += static_cast<char>(e); break;
        }
      } else if (c == '&') {
        entity();
      } else {
        text_ += static_cast<char>(c);
      }
      if (text_.size() > kMaxTokenBytes) failHere("string longer than 1 MiB");
    }
  }

  // After '&': a named or numeric character reference, else the ampersand as it stands.
  void entity() {
    std::string name;
    while (name.size() < 10) {
      const int c = peek();
      if (c < 0 || c == '"' || !(std::isalnum(c) || c == '#')) break;
      name += static_cast<char>(get());
    }
    if (peek() == ';') {
      static const std::pair<const char *, const char *> named[] = {
          {"quot", "\""}, {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"apos", "'"}};
      for (const auto &[n, v] : named)
        if (name == n) {
          get();
          text_ += v;
          return;
        }
      if (name.size() > 1 && name[0] == '#') {
        const bool hex = name[1] == 'x' || name[1] == 'X';
        char *end = nullptr;
        const long code = std::strtol(name.c_str() + (hex ? 2 : 1), &end, hex ? 16 : 10);
        if (end && *end == '\0' && code > 0 && code <= 0x10FFFF) {
          get();
          const QByteArray utf8 = QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1).toUtf8();
          text_.append(utf8.constData(), static_cast<size_t>(utf8.size()));
          return;
        }
      }
    }
    text_ += '&';
    text_ += name;
  }

  std::string context_;
  ProgressCallback progress_;
  QString stage_;
  std::unique_ptr<FILE, FileCloser> file_;
  std::vector<char> buffer_;
  size_t pos_ = 0, len_ = 0;
  bool first_ = true;
  double done_ = 0, total_ = 0;
  size_t line_ = 1, column_ = 0, tokenLine_ = 1, tokenColumn_ = 0;
  std::string text_;
};

// An unquoted value: a number (nan and inf included, so that they can be named as such), else
// the word as text.
std::optional<double> wordNumber(const std::string &word) { return parseAnyNumber(word); }

// Node ids and edge ends: integers in one spelling (id 7 and source 7.0 meet), other values as
// written.
std::string endId(Token kind, const std::string &text) {
  if (kind == Token::Number)
    if (auto v = wordNumber(text); v && std::trunc(*v) == *v && std::fabs(*v) < 9.2e18)
      return std::to_string(static_cast<long long>(*v));
  return text;
}

struct Graphics {
  double x = kNoValue, y = kNoValue, w = kNoValue, h = kNoValue;
  std::string fill;
};

} // namespace

LoadedGraph readGml(const QString &path, const LoadOptions &options) {
  const std::string context = fileContext(path);
  checkReadableFile(path, context);
  GmlLexer in(path, context, options.progress);
  GraphBuilder b(context, "node attributes x/y, lon/lat or graphics [ x y ]", "graphics [ x y ]");

  // Skips a list whose '[' was just read.
  auto skipList = [&]() {
    for (size_t depth = 1; depth > 0;) {
      const Token t = in.next();
      if (t == Token::End) in.failHere("the file ends inside a list");
      if (t == Token::Open) ++depth;
      else if (t == Token::Close) --depth;
    }
  };
  // A key's value: a scalar (kind and text), or a list whose '[' has been read.
  auto value = [&](const std::string &key) {
    const Token t = in.next();
    if (t == Token::End) in.failHere("key " + quoted(key) + " has no value");
    if (t == Token::Close) in.failHere("key " + quoted(key) + " has no value before ']'");
    return t;
  };
  auto expectKey = [&](Token t) {
    if (t == Token::Key) return;
    if (t == Token::Open) in.failHere("a list without a key");
    in.failHere("expected a key, found " + quoted(in.text()));
  };

  // One node or edge list; the ends are kept for edges.
  struct Element {
    std::optional<std::string> id, source, target;
    size_t line = 0, column = 0;
    std::vector<std::tuple<std::string, Token, std::string>> values;
    Graphics graphics;
    bool hasGraphics = false;
  } element;
  auto readElement = [&](bool node) {
    element.id.reset(), element.source.reset(), element.target.reset();
    element.values.clear();
    element.graphics = Graphics();
    element.hasGraphics = false;
    element.line = in.line(), element.column = in.column();
    for (;;) {
      Token t = in.next();
      if (t == Token::End) in.failHere(std::string("the file ends inside a ") + (node ? "node" : "edge") + " list");
      if (t == Token::Close) return;
      expectKey(t);
      const std::string key = in.text();
      t = value(key);
      if (t == Token::Open) {
        if (key == "graphics" && node) {
          element.hasGraphics = true;
          Graphics &gr = element.graphics;
          for (;;) {
            Token g = in.next();
            if (g == Token::End) in.failHere("the file ends inside a graphics list");
            if (g == Token::Close) break;
            expectKey(g);
            const std::string gkey = in.text();
            g = value(gkey);
            if (g == Token::Open) {
              skipList();
              continue;
            }
            if (gkey == "fill") {
              gr.fill = in.text();
              continue;
            }
            double *slot = gkey == "x" ? &gr.x : gkey == "y" ? &gr.y : gkey == "w" ? &gr.w : gkey == "h" ? &gr.h : nullptr;
            if (!slot) continue;
            auto n = parseNumber(in.text());
            if (!n) in.failHere("graphics " + gkey + " " + quoted(in.text()) + " is not a number");
            *slot = *n;
          }
        } else {
          skipList();
          if (key != "graphics" && key != "LabelGraphics") b.skipAttribute(key, "list");
        }
        continue;
      }
      if (node && key == "id") element.id = endId(t, in.text());
      else if (!node && key == "source") element.source = endId(t, in.text());
      else if (!node && key == "target") element.target = endId(t, in.text());
      else element.values.emplace_back(key, t, in.text());
    }
  };
  auto commit = [&](bool node) {
    unsigned index = 0;
    if (node) {
      const std::string id = element.id ? *element.id : std::to_string(b.nodeCount());
      if (!b.addNode(id)) fail(lineContext(context, element.line), "duplicate node id " + quoted(id));
      index = b.nodeCount() - 1;
      const Graphics &gr = element.graphics;
      // graphics keeps screen coordinates, y growing downwards; the view's y grows upwards.
      if (!std::isnan(gr.x) || !std::isnan(gr.y)) b.setPosition(index, gr.x, -gr.y, 0.0);
      if (gr.w > 0 && gr.h > 0) b.setNodeSize(index, (gr.w + gr.h) / 2);
      if (!gr.fill.empty()) {
        auto c = parseColor(gr.fill);
        if (!c) fail(context, "node " + quoted(id) + ": graphics fill: " + badColor(gr.fill));
        b.setNodeColor(index, *c);
      }
    } else {
      if (!element.source || !element.target)
        fail(lineContext(context, element.line),
             std::string("edge has no ") + (element.source ? "target" : "source"));
      b.addEdge(*element.source, *element.target, static_cast<qint64>(element.line), static_cast<qint64>(element.column));
      index = b.edgeCount() - 1;
    }
    for (const auto &[key, kind, text] : element.values) {
      const size_t column = node ? b.nodeColumn(key) : b.edgeColumn(key);
      if (kind == Token::Number || kind == Token::Key) {
        // Unquoted: a number, or a word some writers leave bare (true, a name).
        if (auto v = wordNumber(text)) {
          node ? b.nodeNumber(column, index, *v) : b.edgeNumber(column, index, *v);
          continue;
        }
      }
      node ? b.nodeText(column, index, text) : b.edgeText(column, index, text);
    }
  };

  bool sawGraph = false;
  for (;;) {
    Token t = in.next();
    if (t == Token::End) break;
    if (t == Token::Close) in.failHere("']' without '['");
    expectKey(t);
    const std::string key = in.text();
    t = value(key);
    if (t != Token::Open) continue;
    if (key != "graph" || sawGraph) {
      skipList();
      continue;
    }
    sawGraph = true;
    for (;;) {
      Token g = in.next();
      if (g == Token::End) in.failHere("the file ends inside the graph list");
      if (g == Token::Close) break;
      expectKey(g);
      const std::string gkey = in.text();
      g = value(gkey);
      if (g != Token::Open) continue; // directed, label and other attributes of the graph
      if (gkey == "node" || gkey == "edge") {
        readElement(gkey == "node");
        commit(gkey == "node");
      } else {
        skipList();
      }
    }
  }
  if (!sawGraph) fail(context, "no 'graph [ ... ]' list; not a GML file");
  in.finish();
  return b.finish(options);
}

} // namespace splat::detail
