// The command line's side of the readers: --positions, and the warnings said once on stderr.
#include "AppTestSupport.h"

#include <QImage>

namespace {

size_t count(const std::string &text, const std::string &part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

} // namespace

TEST(AppReaders, PositionsOptionAndReaderWarnings) {
  QTemporaryDir dir;
  const QString json = dir.filePath("g.json"), png = dir.filePath("v.png");
  apptest::writeFile(json, R"({"nodes": [{"id": "a", "px": 0, "py": 0, "tags": ["t"]}, {"id": "b", "px": 10, "py": 5}],
                               "links": [{"source": "a", "target": "b", "weight": 2}]})");
  const std::string layout = "g.json: no node positions (looked for node attributes x/y or lon/lat); computed a layout";
  const std::string skipped = "g.json: skipped attributes of types the viewer does not use: 'tags' (list)";
  const struct {
    QStringList args;
    int code;
    std::vector<std::string> once; // lines said exactly once on stderr
    std::vector<std::string> never;
  } cases[] = {
      {{json, "--size", "64x48", "--render", png}, 0, {layout, skipped}, {}},
      {{json, "--positions", "px,py", "--size", "64x48", "--render", png}, 0, {skipped}, {layout}},
      {{json, "--positions", "lon,lat", "--render", png}, 2,
       {"g.json: no node attribute 'lon' for the positions (named by --positions)"}, {layout}},
      {{json, "--positions", "px", "--render", png}, 2, {"--positions 'px': expected two attribute names, X,Y"}, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    QFile::remove(png);
    const apptest::RunResult r = apptest::run(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    for (const std::string &line : c.once) EXPECT_EQ(count(r.err, line), 1u) << r.err;
    for (const std::string &line : c.never) EXPECT_EQ(count(r.err, line), 0u) << r.err;
    EXPECT_EQ(QImage(png).isNull(), c.code != 0);
  }
}
