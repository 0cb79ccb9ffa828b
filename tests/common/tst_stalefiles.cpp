// What a kill during a file's replacement leaves beside it, and what start-up
// removes of it: only our own files' temporaries, only old ones.
#include <kestalefiles.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QtTest>

class TestStaleFiles : public QObject
{
    Q_OBJECT
private slots:
    void saveLeftovers_data();
    void saveLeftovers();
    void leftoverOfARealSaveFile();
};

void TestStaleFiles::saveLeftovers_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("ageSecs");
    QTest::addColumn<bool>("removed");
    // A name counts when it is a listed name, one dot, then exactly six letters or digits, and it
    // is old enough. Each row below changes one of these.
    QTest::newRow("record's copy, an hour old") << "Qutt.dll.a1B2c3" << 3600 << true;
    QTest::newRow("launch file's copy") << "stutemp.ini.ZZ9zz9" << 3600 << true;
    // Age 0 is too recent to count, so a temporary still being written survives.
    QTest::newRow("a write in progress") << "Qutt.dll.a1B2c3" << 0 << false;
    QTest::newRow("the record itself") << "Qutt.dll" << 3600 << false;
    QTest::newRow("another file's copy") << "Quttx.dll.a1B2c3" << 3600 << false;
    QTest::newRow("not six characters") << "Qutt.dll.a1B2c" << 3600 << false;
    QTest::newRow("seven characters") << "Qutt.dll.a1B2c3d" << 3600 << false;
    QTest::newRow("not letters or digits") << "Qutt.dll.a1-2c3" << 3600 << false;
    // The extra ".bak" segment means the part before the suffix is not a listed name.
    QTest::newRow("a further dot") << "Qutt.dll.bak.a1B2c3" << 3600 << false;
}

void TestStaleFiles::saveLeftovers()
{
    QFETCH(QString, name);
    QFETCH(int, ageSecs);
    QFETCH(bool, removed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("user\r\npassword\r\n");
    QVERIFY(file.flush());
    // The modification time is moved back by ageSecs; 3600 is one hour.
    const QDateTime written = QDateTime::currentDateTime().addSecs(-ageSecs);
    QVERIFY(file.setFileTime(written, QFileDevice::FileModificationTime));
    file.close();
    // The return value is the number of files removed, here 1 or 0.
    QCOMPARE(KeStaleFiles::removeSaveLeftovers(dir.path(), { "Qutt.dll", "stutemp.ini" }), removed ? 1 : 0);
    QCOMPARE(QFile::exists(dir.filePath(name)), !removed);
}

// The name QSaveFile really gives its temporary is the one found.
void TestStaleFiles::leftoverOfARealSaveFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    {
        // Until commit(), QSaveFile writes into a temporary beside Qutt.dll.
        QSaveFile file(dir.filePath("Qutt.dll"));
        // As the saved login record is written.
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        file.write("user\r\npassword\r\n");
        file.flush();
        // A kill before commit(): the destructor would remove it, so copy it away.
        const QStringList names = QDir(dir.path()).entryList(QDir::Files);
        if (names.isEmpty())
            QSKIP("here the temporary has no name until it is committed (O_TMPFILE)");
        QCOMPARE(names.size(), 1);
        // The "~" copy survives cancelWriting(), which removes the temporary itself.
        QVERIFY(QFile::copy(dir.filePath(names.first()), dir.filePath(names.first() + "~")));
        // Without a commit, Qutt.dll is never created, so only the copy remains.
        file.cancelWriting();
    }
    const QStringList left = QDir(dir.path()).entryList(QDir::Files);
    QCOMPARE(left.size(), 1);
    const QString kept = dir.filePath(left.first());
    // Dropping the "~" restores exactly the temporary's own name.
    const QString leftover = kept.chopped(1);
    QVERIFY(QFile::rename(kept, leftover));
    QFile touch(leftover);
    QVERIFY(touch.open(QIODevice::ReadWrite));
    // At 600 seconds old the file counts as stale, while 0 seconds in the table above did not.
    QVERIFY(touch.setFileTime(QDateTime::currentDateTime().addSecs(-600), QFileDevice::FileModificationTime));
    touch.close();
    QCOMPARE(KeStaleFiles::removeSaveLeftovers(dir.path(), { "Qutt.dll" }), 1);
    // The directory ends empty: the leftover was the only file and it was removed.
    QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

QTEST_GUILESS_MAIN(TestStaleFiles)
#include "tst_stalefiles.moc"
