// The whole receive path of the room message handler with its board model:
// arbitrary lines, one per input line, as if the server had sent them. The
// handler must not crash, and what it holds stays within its limits.
#include "fuzzquiet.h"

#include <keboardmodel.h>
#include <sockethandler.h>
#include <studentdata.h>
#include <temporaryparameter.h>

#include <QCoreApplication>
#include <QDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    keFuzzQuiet();
    const QByteArray home = QDir::tempPath().toUtf8() + "/ke-fuzz-roomreceive-home";
    QDir().mkpath(QString::fromUtf8(home));
    qputenv("HOME", home);
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    StudentData record;
    record.m_serverAddress = QStringLiteral("127.0.0.1");
    record.m_port = 9; // nothing listens: a server change fails at once
    record.m_selfStudent.m_userId = QStringLiteral("900000506");
    record.m_teacher.m_userId = QStringLiteral("7001");
    Student classmate;
    classmate.m_userId = QStringLiteral("8001");
    classmate.m_type = QStringLiteral("A");
    record.m_studentList << classmate;
    TemporaryParameter room;
    SocketHandler handler(&record, &room);
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    for (const QString &line : text.split(QLatin1Char('\n')))
        handler.readMessage(line);
    const KeBoardModel *board = handler.board();
    for (auto it = board->pages().cbegin(); it != board->pages().cend(); ++it) {
        if (it->size() > KeBoardModel::kMaxPages)
            abort();
        for (const MessageModel &page : *it) {
            if (page.messages.size() > KeBoardModel::kMaxStrokes)
                abort();
        }
    }
    if (board->pages().size() > KeBoardModel::kMaxCoursewares + 1)
        abort();
    return 0;
}
