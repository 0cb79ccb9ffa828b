/*
 * Calls the hands-up manager class directly. A table of operations checks that handleMsgContent
 * and the two reserved entry points return 0 and raise neither the hands-up event nor the message
 * signal. A second test drives the request, cancel, event and operate calls and checks that
 * neither student-list signal is raised.
 */
#include <kehandsupmanager.h>

#include <QtTest>

#include <functional>

using Operation = std::function<int(KeHandsUpManager &)>;
// Registering the callable type lets a whole call be stored in a test-data column and fetched per
// row.
Q_DECLARE_METATYPE(Operation)

class TestHandsUpManager : public QObject
{
    Q_OBJECT
private slots:
    void operationsWithoutEffect_data();
    void operationsWithoutEffect();
    void studentListSignalsAreNeverRaised();
};

void TestHandsUpManager::operationsWithoutEffect_data()
{
    QTest::addColumn<Operation>("operation");
    // The same content as the first row's object, passed as JSON text to the reserved entry
    // points.
    const QString text = QStringLiteral("{\"groupId\":3,\"uid\":\"u1\",\"type\":\"req\"}");
    QTest::newRow("handleMsgContent") << Operation([](KeHandsUpManager &m) {
        return m.handleMsgContent({ { "groupId", 3 }, { "uid", "u1" }, { "type", "req" } });
    });
    QTest::newRow("reserved1") << Operation([text](KeHandsUpManager &m) { return m.reserved1(text); });
    QTest::newRow("reserved2") << Operation([text](KeHandsUpManager &m) { return m.reserved2(text); });
}

void TestHandsUpManager::operationsWithoutEffect()
{
    QFETCH(Operation, operation);
    KeHandsUpManager m;
    // The spies take the signals as declared on the interface type, and the manager object is
    // passed where that type is expected.
    QSignalSpy events(&m, &IHandsUpCtrl::sigHandsUpEvent);
    QSignalSpy messages(&m, &IHandsUpCtrl::sigMsgContent);

    QCOMPARE(operation(m), 0);
    QCOMPARE(events.count(), 0);
    QCOMPARE(messages.count(), 0);
}

void TestHandsUpManager::studentListSignalsAreNeverRaised()
{
    // Declared for the host's own use; the plug-in never raises them.
    KeHandsUpManager m;
    QSignalSpy up(&m, &IHandsUpCtrl::sigUpdateUpStudentList);
    QSignalSpy all(&m, &IHandsUpCtrl::sigUpdateAllStudentList);
    m.requestHandsUp(QStringLiteral("u1"), QStringLiteral("1"));
    m.cancelHandsUp(QStringLiteral("u1"), QStringLiteral("1"));
    m.handsUpEvent(QStringLiteral("u1"), 1);
    // Codes 0 to 5 cover the four codes that map to a message type (1 to 4) and two that map to
    // none (0 and 5).
    for (int operation = 0; operation <= 5; ++operation)
        m.operateHandsUp(QStringLiteral("u1"), 1, operation);
    QCOMPARE(up.count(), 0);
    QCOMPARE(all.count(), 0);
}

QTEST_GUILESS_MAIN(TestHandsUpManager)
#include "tst_handsupmanager.moc"
