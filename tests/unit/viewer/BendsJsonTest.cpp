// The bends export in pieces: the pieces make the whole text, none is much larger than the
// piece size whatever the graph's size, a refused piece stops the text, and the streamed file
// holds exactly the text.
#include "core/AtomicWrite.h"
#include "core/BendsJson.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// `edges` edges between two rows of nodes, each with `bends` bends; every tenth edge straight.
struct BentGraph {
  std::unique_ptr<mrv::Graph> graph = std::make_unique<mrv::Graph>();
  mrv::LayoutProperty *layout = graph->getProperty<mrv::LayoutProperty>("viewLayout");
  BentGraph(int edges, int bends) {
    for (int i = 0; i < edges; ++i) {
      const mrv::node a = graph->addNode(), b = graph->addNode();
      layout->setNodeValue(a, mrv::Coord(float(i), 0.f, 0.f));
      layout->setNodeValue(b, mrv::Coord(float(i) + 0.5f, 100.f, 0.f));
      const mrv::edge e = graph->addEdge(a, b);
      if (i % 10 == 0) continue;
      std::vector<mrv::Coord> points;
      for (int k = 1; k <= bends; ++k) points.emplace_back(float(i) + 0.01f * float(k), 100.f * float(k) / float(bends + 1), 0.f);
      layout->setEdgeBends(e, points);
    }
  }
};

TEST(BendsJson, PiecesOfBoundedSizeMakeTheWholeText) {
  struct Row {
    int edges, bends;
  };
  // Many short polylines, and few long ones (a piece ends inside a polyline).
  for (const Row &row : {Row{40000, 3}, Row{12, 40000}}) {
    SCOPED_TRACE(::testing::Message() << row.edges << " edges of " << row.bends << " bends");
    const BentGraph g(row.edges, row.bends);
    QByteArray joined;
    size_t pieces = 0, largest = 0;
    splat::writeBendsJson(*g.graph, *g.layout, [&](splat::ByteSpan piece) {
      ++pieces;
      largest = std::max(largest, piece.size);
      joined.append(piece.data, int(piece.size));
      return true;
    });
    EXPECT_GT(pieces, 2u);
    EXPECT_LE(largest, size_t(1 << 20) + 256) << "a piece beyond the piece size and one point";
    EXPECT_EQ(joined, splat::bendsJson(*g.graph, *g.layout));
    const QJsonArray lines = QJsonDocument::fromJson(joined).array();
    ASSERT_EQ(lines.size(), row.edges);
    EXPECT_EQ(lines[1].toArray().size(), row.bends + 2);
    EXPECT_EQ(lines[0].toArray().size(), 2);
  }
}

TEST(BendsJson, ARefusedPieceStopsTheText) {
  const BentGraph g(40000, 3);
  int calls = 0;
  splat::writeBendsJson(*g.graph, *g.layout, [&](splat::ByteSpan) { return ++calls < 2; });
  EXPECT_EQ(calls, 2);
}

TEST(BendsJson, TheStreamedFileHoldsTheText) {
  const BentGraph g(30000, 4);
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("bends.json");
  const splat::WriteStatus s = splat::writeFileAtomicallyStreamed(
      path, [&](const splat::ByteWriter &write) { splat::writeBendsJson(*g.graph, *g.layout, write); });
  ASSERT_TRUE(s.ok()) << s.error.toStdString();
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), splat::bendsJson(*g.graph, *g.layout));
}

} // namespace
