/*
 * Keeps a student's handwriting as a history of entries in fractions of the board's size and shows
 * it through m_picture. A left-button press starts a live stroke in m_live. Each move draws only
 * the newest piece onto the picture's canvas, and release stores the stroke at m_position. Undo,
 * redo and resizes move or rebuild the shown position by handing m_picture a callback that draws a
 * range of entries. Shapes from JSON commands enter the same history. Snapshots of other items are
 * held in m_grabs until the grab is ready, then flattened onto white and saved as JPEG.
 */
#include "kehomeworkwrittingboard.h"

#include "kehomeworklog.h"

#include <kejsonfield.h>
#include <kepencolors.h>
#include <kestrokerenderer.h>
#include <kestrokesmoother.h>

#include <QCursor>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QQuickItemGrabResult>
#include <QStandardPaths>

#include <cmath>

namespace {

// The board's cursor pictures and hot spots; a negative coordinate puts the
// hot spot at the picture's centre.
struct CursorPicture
{
    const char *file;
    int hotX;
    int hotY;
};

// Indexed by cursor kind minus one in setCursorKind, so the order must follow the Cursor enum from
// PenCursor (1) to HandCursor (4).
const CursorPicture kCursors[] = {
    { ":/homeworkboard/images/homework-cursor-pen.png", 2, 26 },
    { ":/homeworkboard/images/homework-cursor-big-eraser.png", 2, -20 },
    { ":/homeworkboard/images/homework-cursor-small-eraser.png", 2, 20 },
    { ":/homeworkboard/images/homework-cursor-hand.png", 2, 26 },
};

// A pen never thinner than a pixel: the thinnest widths would all but vanish
// on a small board.
double penPixels(double width, double boardHeight)
{
    // Example: the initial brush width 0.000997 on a 600-pixel board gives 0.6 px, raised to 1;
    // the 0.02 eraser gives 12 px.
    return std::max(1.0, width * boardHeight);
}

QSize pixelSize(const QQuickItem *item)
{
    // Rounds up and clamps at zero: a width of 100.4 gives 101 pixels, and a negative width gives
    // 0.
    return QSize(std::max(0, int(std::ceil(item->width()))), std::max(0, int(std::ceil(item->height()))));
}

} // namespace

KeHomeworkWrittingBoard::KeHomeworkWrittingBoard(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    // The static lambda runs Q_INIT_RESOURCE once per process, however many boards are made.
    static const bool resources = [] {
        Q_INIT_RESOURCE(homeworkboard);
        return true;
    }();
    Q_UNUSED(resources)
    setAcceptedMouseButtons(Qt::LeftButton);
    setRenderTarget(QQuickPaintedItem::FramebufferObject);
    // The picture is sized before anything draws, because every later drawing goes through its
    // canvas.
    m_picture.reset(pixelSize(this));
    setCursorKind(PenCursor);
    if (!QDir().mkpath(snapshotFolder()))
        qCWarning(lcHomework) << "KeHomeworkWrittingBoard::snapshotFolder not made" << snapshotFolder();
    // Both size signals rebuild, so a resize that changes width and height redraws twice.
    connect(this, &QQuickItem::widthChanged, this, &KeHomeworkWrittingBoard::onCtentsSizeChanged);
    connect(this, &QQuickItem::heightChanged, this, &KeHomeworkWrittingBoard::onCtentsSizeChanged);
}

KeHomeworkWrittingBoard::~KeHomeworkWrittingBoard() = default;

QString KeHomeworkWrittingBoard::snapshotFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QLatin1Char('/')
        + QStringLiteral("Kelo/writtingGrap");
}

// ---- painting ----

void KeHomeworkWrittingBoard::paint(QPainter *painter)
{
    const QImage &picture = m_picture.image();
    // A zero-sized board has no picture to draw.
    if (picture.isNull())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // The picture's pixel size is rounded up, so it is scaled into the item's exact, possibly
    // fractional, rect.
    painter->drawImage(QRectF(0, 0, width(), height()), picture);
}

QVector<QVector<QPointF>> KeHomeworkWrittingBoard::segments(const QVector<QPointF> &points)
{
    QVector<QVector<QPointF>> out;
    // Each window of three neighbouring points gives one run: 5 points give 3 runs, and fewer than
    // 3 points give none.
    for (int i = 0; i + 2 < points.size(); ++i) {
        const auto run = KeStrokeSmoother::run(points.at(i), points.at(i + 1), points.at(i + 2));
        out.append(QVector<QPointF>(run.begin(), run.end()));
    }
    return out;
}

void KeHomeworkWrittingBoard::drawItem(QPainter *painter, const Item &item) const
{
    const double w = width();
    const double h = height();
    // Stored fractions become pixels at the board's current size, so the same entry scales with
    // the board.
    const auto toPixels = [w, h](const QPointF &p) {
        return QPointF(p.x() * w, p.y() * h);
    };
    switch (item.kind) {
    case Item::Stroke: {
        // Fewer than two points draw nothing, the same rule release uses for keeping a stroke.
        if (item.points.size() < 2)
            return;
        // The straight start drawn on the first move, then the smoothed runs
        // drawn on every later one: the stroke as it was seen while drawn.
        QVector<QPointF> line { toPixels(item.points.at(0)), toPixels(item.points.at(1)) };
        if (item.points.size() > 2)
            line += KeStrokeRenderer::screenCurve(item.points, toPixels);
        if (item.erase)
            painter->setCompositionMode(QPainter::CompositionMode_Clear);
        painter->setPen(QPen(item.color, penPixels(item.width, h), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->drawPolyline(line.constData(), line.size());
        // The same painter draws the following entries in drawItems, so the clear mode must not
        // carry over to them.
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
    }
    // An erase path is drawn straight through its points without smoothing, and it always clears
    // whatever its colour.
    case Item::ErasePath: {
        QVector<QPointF> line;
        line.reserve(item.points.size());
        for (const QPointF &p : item.points)
            line << toPixels(p);
        painter->setCompositionMode(QPainter::CompositionMode_Clear);
        painter->setPen(QPen(Qt::transparent, penPixels(item.width, h), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->drawPolyline(line.constData(), line.size());
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
    }
    case Item::Ellipse: {
        // Example: rect (0.1, 0.2, 0.4, 0.2) on an 800×600 board gives a 320×120 ellipse centred
        // at (240, 180).
        const double ew = item.rect.width() * w;
        const double eh = item.rect.height() * h;
        // Saved and restored so the translate and rotate do not shift the entries drawn after this
        // one.
        painter->save();
        painter->setPen(QPen(item.color, penPixels(item.width, h), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        // Rotated about its centre in pixels, so it keeps its shape on a
        // board that is not square.
        painter->translate(item.rect.x() * w + ew / 2, item.rect.y() * h + eh / 2);
        painter->rotate(item.angle);
        painter->drawEllipse(QRectF(-ew / 2, -eh / 2, ew, eh));
        painter->restore();
        break;
    }
    }
}

void KeHomeworkWrittingBoard::drawItems(QPainter *painter, int from, int to) const
{
    // The range is half-open: entries from..to-1.
    for (int i = from; i < to; ++i)
        drawItem(painter, m_items.at(i));
}

void KeHomeworkWrittingBoard::showPosition()
{
    // The picture is brought to the first m_position entries, drawing through this callback
    // whatever it needs.
    m_picture.show(m_position, [this](QPainter *p, int from, int to) { drawItems(p, from, to); });
    // Re-showing the picture would drop the pieces drawn one by one during a stroke, so the whole
    // live stroke is drawn again on top.
    if (m_drawing && !m_picture.image().isNull()) {
        // The stroke under way stays on screen.
        QPainter painter(m_picture.canvas());
        painter.setRenderHint(QPainter::Antialiasing);
        drawItem(&painter, m_live);
    }
    update();
}

void KeHomeworkWrittingBoard::rebuild()
{
    m_picture.reset(pixelSize(this));
    showPosition();
}

void KeHomeworkWrittingBoard::onCtentsSizeChanged()
{
    // Drawn again from the kept strokes at the new size, not stretched.
    rebuild();
}

// ---- mouse ----

QPointF KeHomeworkWrittingBoard::relative(const QPointF &position) const
{
    // Guards the division on a zero-sized board; there the position comes back in plain pixels.
    const double w = width() > 0 ? width() : 1;
    const double h = height() > 0 ? height() : 1;
    return QPointF(position.x() / w, position.y() / h);
}

void KeHomeworkWrittingBoard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // The press is accepted even in Hand mode, so the board keeps the mouse and its later events.
    event->accept();
    m_drawing = m_penMode == Pen || m_penMode == Eraser;
    if (!m_drawing)
        return;
    m_live = Item();
    m_live.kind = Item::Stroke;
    m_live.erase = m_penMode == Eraser;
    // The eraser's colour is unused in effect, because it draws with the clear composition.
    m_live.color = m_live.erase ? QColor(Qt::transparent) : m_penColor;
    m_live.width = m_live.erase ? m_eraserSize : m_brushWidth;
    m_live.points.append(relative(event->localPos()));
}

void KeHomeworkWrittingBoard::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_drawing || !(event->buttons() & Qt::LeftButton))
        return;
    m_live.points.append(relative(event->localPos()));
    // Only the newest piece is drawn, not the whole stroke; update is left to the caller.
    drawLivePiece();
    update();
}

void KeHomeworkWrittingBoard::drawLivePiece()
{
    QImage *canvas = m_picture.canvas();
    if (canvas->isNull())
        return;
    const double w = width();
    const double h = height();
    const auto toPixels = [w, h](const QPointF &p) {
        return QPointF(p.x() * w, p.y() * h);
    };
    const QVector<QPointF> &points = m_live.points;
    QVector<QPointF> line;
    // With two points the piece is the same straight start that drawItem draws. After that, the
    // last three points give the curve piece, so a later full redraw matches what was seen.
    if (points.size() == 2)
        line << toPixels(points.at(0)) << toPixels(points.at(1));
    else
        line = KeStrokeRenderer::screenCurve(points.mid(points.size() - 3), toPixels);
    QPainter painter(canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_live.erase)
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.setPen(QPen(m_live.color, penPixels(m_live.width, h), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(line.constData(), line.size());
}

void KeHomeworkWrittingBoard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (!m_drawing)
        return;
    // Cleared before store, so a redraw from store does not paint the live stroke a second time.
    m_drawing = false;
    // A click without a move drew nothing and keeps nothing.
    if (m_live.points.size() < 2)
        return;
    // The stroke is already on the canvas, so store may take the canvas as it is.
    store(m_live, true);
}

void KeHomeworkWrittingBoard::store(const Item &item, bool drawn)
{
    // The entry at the position is replaced; those above it stay for redo.
    if (m_position < m_items.size())
        m_items[m_position] = item;
    else
        m_items.append(item);
    m_picture.forgetFrom(m_position);
    ++m_position;
    // Example: storing at position 3 makes it 4. The canvas is adopted only if the picture counts
    // 3 entries and the entry was already drawn; shapes and out-of-step pictures are redrawn
    // instead.
    if (drawn && m_picture.count() == m_position - 1)
        m_picture.adopt(m_position);
    else
        showPosition();
    update();
}

// ---- history ----

void KeHomeworkWrittingBoard::undo()
{
    // At position 0 there is nothing to take back.
    if (m_position <= 0)
        return;
    --m_position;
    showPosition();
}

void KeHomeworkWrittingBoard::fallback()
{
    // Redo stops at the stored entries' count.
    if (m_position >= m_items.size())
        return;
    ++m_position;
    showPosition();
}

// Drops the whole history, redo entries included, and a stroke under way; this cannot be undone.
void KeHomeworkWrittingBoard::clearScreen()
{
    m_live.points.clear();
    m_drawing = false;
    m_items.clear();
    m_position = 0;
    m_picture.reset(pixelSize(this));
    update();
}

// ---- tools ----

void KeHomeworkWrittingBoard::setCursorKind(int kind)
{
    // Kinds outside 1..4 are ignored and change neither cursor nor mode.
    if (kind < PenCursor || kind > HandCursor)
        return;
    m_cursorKind = kind;
    const CursorPicture &c = kCursors[kind - 1];
    setCursor(QCursor(QPixmap(QString::fromLatin1(c.file)), c.hotX, c.hotY));
    // Only the hand cursor changes the mode here; the pen and eraser callers set their own mode.
    if (kind == HandCursor)
        m_penMode = Hand;
}

void KeHomeworkWrittingBoard::setPenColor(int pencolors)
{
    // A colour index the palette does not contain is ignored.
    if (KePenColors::contains(pencolors))
        changePenColor(KePenColors::at(pencolors));
}

void KeHomeworkWrittingBoard::changePenColor(QColor color)
{
    m_penColor = color;
    setCursorKind(PenCursor);
    m_penMode = Pen;
}

void KeHomeworkWrittingBoard::changeBrushSize(double size)
{
    m_brushWidth = size;
    setCursorKind(PenCursor);
    m_penMode = Pen;
}

// Only the size changes; the mode and cursor stay as they are.
void KeHomeworkWrittingBoard::changeEraserSize(double size)
{
    m_eraserSize = size;
}

void KeHomeworkWrittingBoard::setCursorShapeTypes(int types)
{
    // Example: types 2 gives the big eraser at 0.03 and types 1 the small one at 0.02. Other
    // values go straight to setCursorKind, so types 4 gives the hand cursor and switches the mode
    // to Hand.
    m_penMode = Eraser;
    if (types == 2) {
        m_eraserSize = 0.03;
        setCursorKind(BigEraserCursor);
    } else if (types == 1) {
        m_eraserSize = 0.02;
        setCursorKind(SmallEraserCursor);
    } else {
        setCursorKind(types);
    }
}

void KeHomeworkWrittingBoard::drawLocalGraphic(QString cmd)
{
    const QJsonObject object = QJsonDocument::fromJson(cmd.toUtf8()).object();
    if (KeJsonField::text(object, "domain") != QLatin1String("draw"))
        return;
    const QString command = KeJsonField::text(object, "command");
    const QJsonObject content = object.value(QLatin1String("content")).toObject();
    Item item;
    if (command == QLatin1String("polygon")) {
        // The polygon's colour is never set: an erase path clears at a fixed width of 0.02.
        item.kind = Item::ErasePath;
        item.width = kErasePathWidth;
        const QJsonArray trail = content.value(QLatin1String("trail")).toArray();
        for (const QJsonValue &v : trail) {
            const QJsonObject p = v.toObject();
            item.points << QPointF(KeJsonField::number(p, "x"), KeJsonField::number(p, "y"));
        }
        if (item.points.isEmpty())
            return;
    } else if (command == QLatin1String("ellipse")) {
        item.kind = Item::Ellipse;
        // The ellipse takes the pen colour current when the command arrives.
        item.color = m_penColor;
        item.width = kShapeWidth;
        item.rect = QRectF(KeJsonField::number(content, "x"), KeJsonField::number(content, "y"),
            KeJsonField::number(content, "width"), KeJsonField::number(content, "height"));
        // fmod keeps the sign: 370 gives 10, and -30 stays -30.
        item.angle = std::fmod(KeJsonField::number(content, "angle"), 360.0);
    } else {
        return;
    }
    // A shape is an entry like a stroke: undo takes it back, and redrawing
    // the board keeps it.
    store(item, false);
}

// ---- snapshots ----

void KeHomeworkWrittingBoard::grapItemImage(QObject *itemObj)
{
    auto *item = qobject_cast<QQuickItem *>(itemObj);
    if (!item) {
        qCWarning(lcHomework) << "KeHomeworkWrittingBoard::grapItemImage not a visual item" << itemObj;
        return;
    }
    // A null result means no grab was started.
    const QSharedPointer<QQuickItemGrabResult> grab = item->grabToImage();
    if (!grab) {
        // No window, or nothing to see.
        qCWarning(lcHomework) << "KeHomeworkWrittingBoard::grapItemImage cannot grab" << item;
        return;
    }
    // The result is kept alive in m_grabs until its ready signal reaches saveIamge.
    m_grabs.append(grab);
    connect(grab.data(), &QQuickItemGrabResult::ready, this, &KeHomeworkWrittingBoard::saveIamge);
}

QString KeHomeworkWrittingBoard::freeSnapshotPath() const
{
    // Named by the second; a second snapshot within it gets a number rather
    // than overwriting the first.
    const QString folder = snapshotFolder();
    // Example: with stem S the names tried are S.jpg, then S-1.jpg, S-2.jpg and so on until one is
    // free.
    const QString stem = QString::number(QDateTime::currentSecsSinceEpoch());
    QString path = folder + QStringLiteral("/%1.jpg").arg(stem);
    for (int n = 1; QFileInfo::exists(path); ++n)
        path = folder + QStringLiteral("/%1-%2.jpg").arg(stem).arg(n);
    return path;
}

void KeHomeworkWrittingBoard::saveIamge()
{
    auto *ready = qobject_cast<QQuickItemGrabResult *>(sender());
    QSharedPointer<QQuickItemGrabResult> grab;
    for (int i = 0; i < m_grabs.size(); ++i) {
        if (m_grabs.at(i).data() == ready) {
            // Taking the result out of the list releases it once this slot returns; a sender not
            // in the list is ignored.
            grab = m_grabs.takeAt(i);
            break;
        }
    }
    if (!grab)
        return;
    const QImage grabbed = grab->image();
    if (grabbed.isNull()) {
        qCWarning(lcHomework) << "KeHomeworkWrittingBoard::saveIamge empty snapshot";
        return;
    }
    // JPEG has no transparency: what the item leaves transparent is white.
    QImage image(grabbed.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.drawImage(0, 0, grabbed);
    }
    // Made again in case the folder is gone since construction.
    QDir().mkpath(snapshotFolder());
    const QString path = freeSnapshotPath();
    if (!image.save(path, "JPG")) {
        qCWarning(lcHomework) << "KeHomeworkWrittingBoard::saveIamge not saved" << path;
        return;
    }
    qCDebug(lcHomework) << "KeHomeworkWrittingBoard::saveIamge" << path << grabbed.width() << grabbed.height();
    // Reports the grabbed size, which is also the saved image's size.
    emit sigBeSavedGrapAnswer(path, grabbed.width(), grabbed.height());
}
