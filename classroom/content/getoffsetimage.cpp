/*
 * Fetches a long picture once, caches it on disk scaled to the middle board width, and hands one
 * board-height window of it at a time to the shared image provider. getOffSetImage with a URL runs
 * fetch (cache lookup, else a blocking download, then scale and save), keeps the result as the
 * long image and cuts a window from it. The offset-only overload cuts a new window from the
 * picture already held. On the middle board the window is a plain copy; on a taller board it is
 * built from cached bands of the picture scaled to full-screen size.
 */
#include "getoffsetimage.h"

#include "keroomcontentlog.h"

#include <keoldlayout.h>
#include <studentdata.h>

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// JPEG cannot hold a picture taller (or wider) than this.
constexpr int kJpegLimit = 65500;
// Rows of one band of the full-screen picture.
constexpr int kBandRows = 512;

// Compares the suffix without regard to case, so "JPG" and "Jpeg" both count.
bool isJpeg(const QString &suffix)
{
    return suffix.compare(QLatin1String("jpg"), Qt::CaseInsensitive) == 0
        || suffix.compare(QLatin1String("jpeg"), Qt::CaseInsensitive) == 0;
}

// The same file name with a PNG suffix: where a picture JPEG cannot hold goes.
QString pngName(const QString &name)
{
    const QFileInfo info(name);
    return info.completeBaseName() + QStringLiteral(".png");
}

} // namespace

GetOffsetImage *GetOffsetImage::instance()
{
    // Built on first call from StudentData's lesson and board sizes and never deleted. C++ runs
    // this initialisation only once, even across threads.
    static GetOffsetImage *viewport = [] {
        const StudentData &data = StudentData::instance();
        const Boards boards { data.m_midHeight, data.m_midWidth, data.m_fullWidth, data.m_fullHeight };
        return new GetOffsetImage(
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), data.m_lessonId, boards);
    }();
    return viewport;
}

GetOffsetImage::GetOffsetImage(
    const QString &documentsFolder, const QString &lessonId, const Boards &boards, QObject *parent)
    : QObject(parent)
    , m_boards(boards)
    , m_boardHeight(boards.midHeight)
    , m_currentImageHeight(boards.midHeight)
{
    // With no Documents folder the cache falls back to a folder under "C:".
    const QString documents = documentsFolder.isEmpty() ? QStringLiteral("C:") : documentsFolder;
    m_cacheFolder = documents + QStringLiteral("/Kelo/ImageC/") + lessonId + QLatin1Char('/');
    QDir().mkpath(m_cacheFolder);
}

QString GetOffsetImage::cacheFolderInUse() const
{
    // Pictures are scaled differently for the two layouts, so each has its
    // own folder, chosen by the flag as it is at each fetch.
    if (KeOldLayout::isOld())
        return m_cacheFolder;
    QString folder = m_cacheFolder;
    return folder.replace(QStringLiteral("/ImageC/"), QStringLiteral("/ImageC16/"));
}

QString GetOffsetImage::cacheName(const QString &url, int width)
{
    // The path only: a signed address changes its query, not its picture.
    const QStringList pieces = QUrl(url).path().split(QLatin1Char('/'));
    QString base;
    if (pieces.size() > 1)
        base = pieces.at(pieces.size() - 2) + pieces.last();
    // Characters that file systems reject, and control characters, become '_'.
    for (QChar &c : base) {
        if (QStringLiteral("\\/:*?\"<>|").contains(c) || c.unicode() < 32)
            c = QLatin1Char('_');
    }
    QString suffix = QFileInfo(base).suffix().toLower();
    QString stem = QFileInfo(base).completeBaseName();
    // When the path ends in '/' or gives no stem, the MD5 of the whole URL is the stem instead.
    // Its suffix is then cleared and becomes "jpg" below.
    if (pieces.last().isEmpty() || stem.isEmpty()) {
        stem = QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Md5).toHex());
        suffix.clear();
    }
    // Any other suffix, "gif" for example, is saved as JPEG.
    if (suffix != QLatin1String("png") && !isJpeg(suffix) && suffix != QLatin1String("bmp"))
        suffix = QStringLiteral("jpg");
    return stem + QLatin1Char('_') + QString::number(width) + QLatin1Char('.') + suffix;
}

void GetOffsetImage::clearLongImage()
{
    m_longImage = QImage();
}

QByteArray GetOffsetImage::download(const QString &url)
{
    // TLS as everywhere else: the certificate must be valid for the host.
    QNetworkRequest request { QUrl(url, QUrl::TolerantMode) };
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    auto manager = std::make_unique<QNetworkAccessManager>();
    QNetworkReply *reply = manager->get(request);
    // The local event loop makes the call blocking, but other queued events still run meanwhile,
    // including another getOffSetImage. That is why fetch counts its calls.
    QEventLoop loop;
    QTimer idle;
    idle.setSingleShot(true);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Each chunk of data restarts the idle timer, so only a stall aborts the download, not a long
    // one. Abort also emits finished, which ends the loop.
    connect(reply, &QNetworkReply::downloadProgress, &idle, [&idle, this] { idle.start(m_downloadTimeoutMs); });
    connect(&idle, &QTimer::timeout, reply, &QNetworkReply::abort);
    idle.start(m_downloadTimeoutMs);
    if (!reply->isFinished())
        loop.exec();
    QByteArray data;
    if (reply->error() == QNetworkReply::NoError)
        data = reply->readAll();
    else
        qCDebug(lcRoomContent) << "GetOffsetImage::download" << url << reply->errorString();
    reply->deleteLater();
    // The manager is released to deleteLater, like the reply, so neither is deleted while the
    // reply is still being torn down.
    manager.release()->deleteLater();
    return data;
}

QImage GetOffsetImage::fetch(const QString &url, bool *superseded)
{
    // Numbers this fetch. If another fetch starts during the download, the counter moves past
    // mine.
    const quint64 mine = ++m_fetches;
    *superseded = false;
    const int width = int(m_boards.midWidth);
    const QString folder = cacheFolderInUse();
    QDir().mkpath(folder);
    const QString name = cacheName(url, width);
    // The PNG twin is tried as well, because a picture too tall for JPEG is saved under that name.
    for (const QString &candidate : { name, pngName(name) }) {
        const QString path = folder + candidate;
        if (!QFile::exists(path))
            continue;
        const QImage cached(path);
        if (!cached.isNull())
            return cached;
    }

    const QByteArray data = download(url);
    if (mine != m_fetches) {
        *superseded = true;
        return QImage();
    }
    const QImage decoded = QImage::fromData(data);
    if (decoded.isNull() || decoded.width() <= 0)
        return QImage();
    const double w = decoded.width();
    const double h = decoded.height();
    // In the newer layout the height keeps the aspect ratio at the board width: 1000×5000 at width
    // 800 gives 4000 rows. The old layout derives it from the middle board height instead.
    const int scaledHeight
        = KeOldLayout::isOld() ? int(m_boards.midHeight * h / (w * 0.618)) : int(h * m_boards.midWidth / w);
    if (width <= 0 || scaledHeight <= 0)
        return QImage();
    const QImage scaled = decoded.scaled(width, scaledHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QString target = folder + name;
    // A picture over 65500 rows cannot be a JPEG, so it goes to the PNG twin that the lookup above
    // also checks.
    if (scaled.height() > kJpegLimit && isJpeg(QFileInfo(name).suffix()))
        target = folder + pngName(name);
    // A failed save is only logged; the scaled picture is still returned and shown.
    if (!scaled.save(target))
        qCDebug(lcRoomContent) << "GetOffsetImage::fetch cannot write the cache" << target;
    return scaled;
}

int GetOffsetImage::fullScreenHeight() const
{
    if (m_longImage.isNull() || m_boards.midHeight <= 0)
        return 0;
    // Example: a 4000-row picture with a middle board height of 600 and a full-screen height of
    // 900 becomes 6000 rows.
    return int(m_longImage.height() * m_boards.fullHeight / m_boards.midHeight);
}

const QImage &GetOffsetImage::fullScreenBand(int index)
{
    // A new long picture has a new cacheKey, so bands cut from the old one are dropped.
    if (m_bandSource != m_longImage.cacheKey()) {
        m_bands.clear();
        m_bandSource = m_longImage.cacheKey();
    }
    auto known = m_bands.find(index);
    if (known != m_bands.end())
        return *known;
    // Keep the bands around the window only.
    for (auto it = m_bands.begin(); it != m_bands.end();)
        it = std::abs(it.key() - index) > 2 ? m_bands.erase(it) : std::next(it);

    // The band's rows of the whole picture scaled to (Wf, full height): the
    // same source-to-target mapping for every band, so bands meet without seams.
    const int width = int(m_boards.fullWidth);
    const int height = fullScreenHeight();
    // Example: band 3 covers rows 1536 to 2047. The last band is shorter, and a band past the end
    // has zero rows.
    const int top = index * kBandRows;
    const int rows = std::min(kBandRows, height - top);
    QImage band(width, std::max(rows, 0), QImage::Format_RGB32);
    band.fill(0);
    if (rows > 0 && width > 0) {
        // sx and sy map band pixels back to source pixels. Fractional source rectangles keep each
        // band edge where the whole-picture scaling would put it.
        const double sx = double(m_longImage.width()) / width;
        const double sy = double(m_longImage.height()) / height;
        QPainter painter(&band);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QRectF(0, 0, width, rows), m_longImage, QRectF(0, top * sy, width * sx, rows * sy));
    }
    return *m_bands.insert(index, band);
}

QImage GetOffsetImage::fullScreenWindow(int top, int rows)
{
    const int width = int(m_boards.fullWidth);
    const int height = fullScreenHeight();
    QImage window(width, rows, QImage::Format_RGB32);
    // Rows below the picture come out blank (zero).
    window.fill(0);
    // Example: top 700, rows 900 copies rows 188–511 of band 1, all of band 2, then rows 0–63 of
    // band 3. Window and bands share width and format, so a line copies byte for byte.
    for (int y = top; y < std::min(top + rows, height);) {
        const QImage &band = fullScreenBand(y / kBandRows);
        const int from = y % kBandRows;
        const int count = std::min(band.height() - from, std::min(top + rows, height) - y);
        for (int r = 0; r < count; ++r)
            memcpy(window.scanLine(y - top + r), band.constScanLine(from + r), size_t(band.bytesPerLine()));
        y += count;
    }
    return window;
}

QImage GetOffsetImage::cutWindow(double offSetY)
{
    // The offset counts in board heights: -1.5 on a 600-row middle board starts the window at row
    // 900.
    const double y = std::abs(offSetY);
    if (m_longImage.isNull())
        return QImage();
    // While the board is no taller than the middle board, the window is cut straight from the
    // picture held. Otherwise it is assembled at full-screen size.
    if (m_boardHeight <= m_boards.midHeight) {
        const int top = int(m_boards.midHeight * y);
        const int rows = int(std::min(double(m_longImage.height()), m_boards.midHeight));
        return m_longImage.copy(0, top, m_longImage.width(), rows);
    }
    const int height = fullScreenHeight();
    if (height <= 0 || int(m_boards.fullWidth) <= 0)
        return QImage();
    return fullScreenWindow(int(m_boards.fullHeight * y), int(std::min(double(height), m_boards.fullHeight)));
}

void GetOffsetImage::getOffSetImage(QString imageUrl, double offSetY)
{
    bool superseded = false;
    const QImage picture = fetch(imageUrl, &superseded);
    // The picture and window from before stay in place until the later fetch finishes.
    if (superseded) {
        // A later picture was asked for while this one downloaded: it wins.
        qCDebug(lcRoomContent) << "GetOffsetImage::getOffSetImage superseded" << imageUrl;
        return;
    }
    // A failed fetch leaves a null picture, so the window is empty and a 0×0 size is emitted.
    m_longImage = picture;
    const QImage window = cutWindow(offSetY);
    // The reported height is in the same units as the window: the picture itself on the middle
    // board, the full-screen height otherwise.
    m_currentImageHeight = m_boardHeight <= m_boards.midHeight ? m_longImage.height() : fullScreenHeight();
    qDebug() << "tempHeightToGet" << m_boardHeight << m_boards.midHeight;
    m_provider.setImage(window);
    emit reShowOffsetImage(window.width(), window.height());
    emit sigCurrentImageHeight(m_currentImageHeight);
}

// Scrolling only: cuts a new window from the picture held, without fetching or reporting the
// height.
void GetOffsetImage::getOffSetImage(double offSetY)
{
    const QImage window = cutWindow(offSetY);
    m_provider.setImage(window);
    emit reShowOffsetImage(window.width(), window.height());
}
