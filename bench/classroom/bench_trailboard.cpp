// Drawing the board. A page switch draws every stroke of the page into the
// board's picture, so its cost grows with the page; these runs hold it
// against plain QPainter drawing the same received polylines with the same
// pens, and time what must fit in a frame: going back to a page seen
// before, one live mouse move, one chunk from the room, and an undo on the
// homework writing board after a thousand strokes.
// Run: build/bench/bench_trailboard
#include <kehomeworkwrittingboard.h>

#include <keboardformat.h>
#include <kestroke.h>
#include <kestrokerenderer.h>
#include <messagemodel.h>
#include <studentdata.h>
#include <temporaryparameter.h>
#include <trailboard.h>

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr double kBoardWidth = 1259.52;
constexpr double kBoardHeight = 708.48;
constexpr int kFullWidth = 1920;
constexpr int kFullHeight = 1080;
constexpr int kStrokePoints = 38;

const double kWidths[] = { 0.000977, 0.003906, 0.007812 };

// Stroke i of a page: one chunk (38 points), every tenth an eraser; `seed`
// makes pages that share no stroke.
QList<QPointF> strokePoints(int i, int seed)
{
    QList<QPointF> points;
    const double x0 = (i % 97) / 100.0 + seed * 0.0001;
    const double y0 = (i * 37 % 89) / 100.0;
    for (int k = 0; k < kStrokePoints; ++k)
        points << QPointF(x0 + k * 0.002, y0 + (k % 5) * 0.001);
    return points;
}

bool isEraser(int i)
{
    return i % 10 == 9;
}

double strokeWidth(int i)
{
    return isEraser(i) ? 0.02 : kWidths[i % 3];
}

MessageModel pageOf(int strokes, int seed = 0)
{
    MessageModel page;
    for (int i = 0; i < strokes; ++i) {
        page.messages << Msg { KeBoardFormat::trail(strokePoints(i, seed), strokeWidth(i), 0x3366cc, isEraser(i)),
            QStringLiteral("7001") };
    }
    return page;
}

struct Board
{
    Board(double width, double height)
    {
        data.m_midHeight = height;
        board = std::make_unique<TrailBoard>(&data, &room);
        board->setSize(QSizeF(width, height));
    }
    StudentData data;
    TemporaryParameter room;
    std::unique_ptr<TrailBoard> board;
};

// Pages of range(0) strokes drawn by a board of the given size, five pages
// in turn: more than the board keeps, so each is drawn afresh.
void drawPages(benchmark::State &state, int width, int height)
{
    Board b(width, height);
    QVector<MessageModel> pages;
    for (int seed = 0; seed < 5; ++seed)
        pages << pageOf(int(state.range(0)), seed + 1);
    int next = 0;
    for (auto _ : state) {
        b.board->drawPage(pages.at(next++ % pages.size()));
        benchmark::DoNotOptimize(b.board->picture());
    }
    state.counters["strokes"] = double(state.range(0));
}

void replayPage(benchmark::State &state)
{
    drawPages(state, kBoardWidth, kBoardHeight);
}

// The yardstick: the received polylines of a page, in pixels, drawn with
// the board's pens by one painter.
void painterPolylines(benchmark::State &state)
{
    const int strokes = int(state.range(0));
    QVector<QVector<QPointF>> lines;
    for (int i = 0; i < strokes; ++i) {
        QVector<QPointF> line;
        for (const QPointF &p : strokePoints(i, 1))
            line << QPointF(p.x() * kFullWidth, p.y() * kFullHeight);
        lines << line;
    }
    QImage picture(kFullWidth, kFullHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < strokes; ++i) {
            painter.setCompositionMode(
                isEraser(i) ? QPainter::CompositionMode_Clear : QPainter::CompositionMode_SourceOver);
            painter.setPen(QPen(
                QColor(0x33, 0x66, 0xcc), strokeWidth(i) * kFullHeight, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPolyline(lines.at(i).constData(), lines.at(i).size());
        }
        painter.end();
        benchmark::DoNotOptimize(picture.constBits());
    }
    state.counters["strokes"] = double(strokes);
}

// The polylines the board draws for the same strokes (smoothed), drawn the
// same way: what the smoothing costs the painter.
void painterSmoothed(benchmark::State &state)
{
    const int strokes = int(state.range(0));
    QVector<QVector<QPointF>> lines;
    const auto toPixels = [](const QPointF &p) {
        return QPointF(p.x() * kFullWidth, p.y() * kFullHeight);
    };
    int vertices = 0;
    for (int i = 0; i < strokes; ++i) {
        lines << KeStrokeRenderer::screenCurve(strokePoints(i, 1).toVector(), toPixels);
        vertices += lines.last().size();
    }
    QImage picture(kFullWidth, kFullHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < strokes; ++i) {
            painter.setCompositionMode(
                isEraser(i) ? QPainter::CompositionMode_Clear : QPainter::CompositionMode_SourceOver);
            painter.setPen(QPen(
                QColor(0x33, 0x66, 0xcc), strokeWidth(i) * kFullHeight, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPolyline(lines.at(i).constData(), lines.at(i).size());
        }
        painter.end();
        benchmark::DoNotOptimize(picture.constBits());
    }
    state.counters["vertices"] = double(vertices) / strokes;
}

// The same page through the board: parsed from its text and drawn.
void boardPage(benchmark::State &state)
{
    drawPages(state, kFullWidth, kFullHeight);
}

// Reading a page's commands alone (part of boardPage).
void parsePage(benchmark::State &state)
{
    const MessageModel page = pageOf(int(state.range(0)), 1);
    for (auto _ : state) {
        for (const Msg &msg : page.messages)
            benchmark::DoNotOptimize(KeStroke::parse(msg.command));
    }
    state.counters["strokes"] = double(state.range(0));
}

// Back and forth between two pages of 1000 strokes: each step goes back to
// a page drawn before.
void pageDrawnBefore(benchmark::State &state)
{
    Board b(kFullWidth, kFullHeight);
    const MessageModel pages[] = { pageOf(1000, 1), pageOf(1000, 2) };
    for (const MessageModel &page : pages) {
        b.board->drawPage(page);
        benchmark::DoNotOptimize(b.board->picture());
    }
    int next = 0;
    for (auto _ : state) {
        b.board->drawPage(pages[next++ % 2]);
        benchmark::DoNotOptimize(b.board->picture());
    }
}

struct MouseBoard : TrailBoard
{
    using TrailBoard::mouseMoveEvent;
    using TrailBoard::mousePressEvent;
    using TrailBoard::mouseReleaseEvent;
    using TrailBoard::TrailBoard;
};

QMouseEvent mouse(QEvent::Type type, const QPointF &at)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    return QMouseEvent(type, at, at, at, Qt::LeftButton, held, Qt::NoModifier);
}

// One mouse move of a stroke on a page of 1000 strokes.
void liveMouseMove(benchmark::State &state)
{
    StudentData data;
    TemporaryParameter room;
    data.m_midHeight = kFullHeight;
    MouseBoard board(&data, &room);
    board.setSize(QSizeF(kFullWidth, kFullHeight));
    board.drawPage(pageOf(1000, 1));
    benchmark::DoNotOptimize(board.picture());
    QMouseEvent press = mouse(QEvent::MouseButtonPress, QPointF(100, 100));
    board.mousePressEvent(&press);
    int i = 0;
    for (auto _ : state) {
        ++i;
        QMouseEvent move = mouse(QEvent::MouseMove, QPointF(100 + (i % 1500), 100 + (i % 7) * 3 + (i / 1500) % 800));
        board.mouseMoveEvent(&move);
    }
}

// One chunk of a stroke from the room on a page of 1000 strokes.
void remoteChunk(benchmark::State &state)
{
    Board b(kFullWidth, kFullHeight);
    b.board->drawPage(pageOf(1000, 1));
    benchmark::DoNotOptimize(b.board->picture());
    QVector<QString> chunks;
    for (int i = 0; i < 64; ++i)
        chunks << KeBoardFormat::trail(strokePoints(i, 3), strokeWidth(i), 0xff0000, isEraser(i));
    int next = 0;
    for (auto _ : state)
        b.board->drawRemoteLine(chunks.at(next++ % chunks.size()));
}

struct MouseHomeworkBoard : KeHomeworkWrittingBoard
{
    using KeHomeworkWrittingBoard::mouseMoveEvent;
    using KeHomeworkWrittingBoard::mousePressEvent;
    using KeHomeworkWrittingBoard::mouseReleaseEvent;
};

// Undo on the homework board after 1000 strokes of 38 points (the redo
// that puts the stroke back is not timed).
void homeworkUndo(benchmark::State &state)
{
    MouseHomeworkBoard board;
    board.setSize(QSizeF(kFullWidth, kFullHeight));
    for (int i = 0; i < 1000; ++i) {
        const QList<QPointF> points = strokePoints(i, 1);
        if (isEraser(i))
            board.setCursorShapeTypes(1);
        else
            board.setPenColor(i % 8);
        for (int k = 0; k < points.size(); ++k) {
            const QPointF at(points.at(k).x() * kFullWidth, points.at(k).y() * kFullHeight);
            QMouseEvent e = mouse(k == 0 ? QEvent::MouseButtonPress : QEvent::MouseMove, at);
            if (k == 0)
                board.mousePressEvent(&e);
            else
                board.mouseMoveEvent(&e);
        }
        QMouseEvent release = mouse(QEvent::MouseButtonRelease, QPointF());
        board.mouseReleaseEvent(&release);
    }
    for (auto _ : state) {
        board.undo();
        state.PauseTiming();
        board.fallback();
        state.ResumeTiming();
    }
    state.counters["strokes"] = double(board.position());
}

} // namespace

BENCHMARK(replayPage)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(painterPolylines)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(painterSmoothed)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(boardPage)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(parsePage)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(pageDrawnBefore)->Unit(benchmark::kMillisecond);
BENCHMARK(liveMouseMove)->Unit(benchmark::kMicrosecond);
BENCHMARK(remoteChunk)->Unit(benchmark::kMicrosecond);
BENCHMARK(homeworkUndo)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
