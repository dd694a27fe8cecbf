/*
 * Runs the desktop notification centre against a private message bus, with a fake server recording
 * what it shows and a clock that moves only when a test moves it. A test adds requests, moves the
 * clock to an instant, and then checks the server's record, the pending list in memory and the
 * list on disk. Calls and signals cross the bus asynchronously, so a positive result is waited
 * for, and a claim that nothing happened comes after round trips that flush the bus. A restart is
 * a centre destroyed and another made over the same file, settings and clock. The last test uses
 * the system clock instead.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimeZone>

#include <functional>
#include <memory>
#include <mutex>

#include <sys/stat.h>

#include "platform/desktop_notification_centre.h"
#include "support/core_application.h"
#include "support/fake_notification_server.h"
#include "support/fake_wall_clock.h"
#include "support/private_bus.h"

using namespace tavlin;
using namespace tavlin::testsupport;

namespace {

// Instants are built in UTC so that expectations do not depend on the zone of the machine. Berlin
// wall time is one hour ahead until 30 March 2025 and two hours ahead from then until 26 October.
QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// Log lines of the code under test, collected while a test runs.
class LogCapture {
public:
    // Qt takes a plain function pointer as message handler, so the lambda can capture nothing and
    // the lines live in a static list instead of a member. Clearing that list first keeps messages
    // of an earlier capture out of this one.
    LogCapture() {
        lines().clear();
        previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type != QtDebugMsg) lines() << text;
        });
    }
    // Puts back the handler that was installed before, so captures have to end in the reverse
    // order of their start.
    ~LogCapture() { qInstallMessageHandler(previous_); }
    static QStringList& lines() {
        static QStringList all;
        return all;
    }
    // Matches a part of a line, so a test can look for an identifier without fixing the wording
    // around it.
    bool contains(const QString& part) const {
        return std::any_of(lines().begin(), lines().end(), [&](const QString& l) { return l.contains(part); });
    }

private:
    QtMessageHandler previous_;
};

// Member order matters here: the bus is declared before the server and the folder before the
// settings stored in it, so each is built first and destroyed last. A centre holds pointers to the
// settings and the clock; tests keep it in a local variable, which ends before the fixture does.
class DesktopCentreTest : public ::testing::Test {
protected:
    DesktopCentreTest()
        : bus_(std::make_unique<PrivateBus>()),
          server_(std::make_unique<FakeNotificationServer>(bus_->connect("server"))),
          settings_(dir_.filePath("settings.ini"), QSettings::IniFormat) {}

    // Waits until the centre knows the server, unless none is on the bus.
    std::unique_ptr<DesktopNotificationCentre> makeCentre(const QTimeZone& zone = QTimeZone("Europe/Berlin")) {
        // Each centre gets a connection name of its own, "client1", then "client2", while file,
        // settings and clock stay the same. That is what lets a second centre stand for the
        // application after a restart.
        auto centre = std::make_unique<DesktopNotificationCentre>(
            bus_->connect(QStringLiteral("client%1").arg(++clients_)), file(), &settings_, &clock_, zone);
        // The owner of the service name becomes known only after the event loop has run. With no
        // server the owner would stay empty and the wait could only time out, so it is left out.
        if (server_) {
            EXPECT_TRUE(waitUntil([&] { return !centre->serverOwner().isEmpty(); }));
        }
        return centre;
    }
    // A notification server (again) owns the name.
    void startServer() {
        // The old server is destroyed before the new one is constructed; a plain assignment would
        // construct the new one first. The new object starts with an empty record, so counts of
        // shown notifications begin again at zero.
        server_.reset();
        server_ = std::make_unique<FakeNotificationServer>(bus_->connect(QStringLiteral("server%1").arg(++servers_)));
    }
    // Counts the centre's Notify calls that fail into `failures`.
    static void countFailures(DesktopNotificationCentre& centre, int& failures) {
        // The lambda writes to the caller's counter by reference, and the connection lasts as long
        // as the centre does.
        QObject::connect(&centre, &DesktopNotificationCentre::notifyFinished,
                         [&failures](const QString&, bool ok) { failures += ok ? 0 : 1; });
    }
    // Waits until the centre's Notify calls have failed `count` times in all.
    static bool failedTimes(DesktopNotificationCentre& centre, int& failures, int count) {
        // The count is a total since counting began, not since the last call: after one failure
        // was awaited, the next is awaited with 2. Comparing for equality after the wait also
        // catches a failure too many.
        return waitUntil([&] { return failures >= count; }) && failures == count && !centre.undelivered().isEmpty();
    }
    // Everything the centre sent has reached the server and been handled there.
    void settle() {
        // Attaches to the latest centre's connection by its name. The client goes first, so that
        // its calls are on the bus before the server's round trip; the last step runs what is
        // still queued in this process. There has to be a server, as the pointer is used
        // unchecked.
        roundTrip(QDBusConnection(QStringLiteral("client%1").arg(clients_)));
        roundTrip(server_->bus());
        QCoreApplication::processEvents();
    }
    // The "data" folder is not made by the fixture, so a test that puts something at this path
    // before a centre runs has to create the folder itself.
    QString file() const { return dir_.filePath("data/pending-notifications.json"); }
    // The pending list as the file holds it, once the centre wrote what it holds.
    std::vector<PendingNotificationList::Entry> written(DesktopNotificationCentre& centre) const {
        // A change is held until control returns to the event loop, so without this the file could
        // still have the list from before. Content that cannot be read comes back as an empty
        // list, which then fails the caller's size check.
        centre.flush();
        QFile f(file());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return PendingNotificationList::read(f.readAll()).value_or(PendingNotificationList{}).requests;
    }

    // The identifier is repeated in title and thread, so the summary the server receives tells
    // which request it came from: "tavlin.signal.a" arrives as "Title tavlin.signal.a".
    static NotificationRequest once(const QString& id, const QDateTime& at, QJsonObject info = {{"item_id", "i1"}}) {
        return {
            id, {"Title " + id, "Body", true, "thread-" + id, info}, NotificationTrigger::once(at, "Europe/Berlin")};
    }
    // Keeps the order in which the centre lists its requests, which several tests compare as well
    // as the content.
    static QStringList ids(const NotificationCentre& centre) {
        QStringList out;
        for (const auto& p : centre.pendingRequests()) out << p.request.identifier;
        return out;
    }
    // Waits until the server has shown `count` notifications in all.
    bool shown(size_t count) {
        // The count covers the current server object's whole life. The wait ends as soon as enough
        // have arrived, so the equality catches only extras that came by then; a test that must
        // rule out later ones calls settle() and looks again.
        return waitUntil([&] { return server_->shown.size() >= count; }) && server_->shown.size() == count;
    }

    QTemporaryDir dir_;
    std::unique_ptr<PrivateBus> bus_;
    // Null while a test plays a desktop on which nobody serves notifications.
    std::unique_ptr<FakeNotificationServer> server_;
    QSettings settings_;
    // Tests start at 09:00 UTC on 10 March 2025, which is 10:00 in Berlin.
    FakeWallClock clock_{utc(2025, 3, 10, 9, 0)};
    // Also names the newest centre's connection, which settle() looks up by this number.
    int clients_ = 0;
    int servers_ = 0;
};

// Of two requests an hour apart only the due one goes out, and the clock is then armed for the
// other.
TEST_F(DesktopCentreTest, OnceRequestFiresExactlyOnceAtItsInstant) {
    auto centre = makeCentre();
    const QDateTime at = utc(2025, 3, 10, 9, 30);
    centre->add(once("tavlin.signal.a", at));
    centre->add(once("tavlin.habit.b", at.addSecs(3600)));
    EXPECT_EQ(clock_.armed(), at);
    // One millisecond early must not be enough. The settle() that follows gives a wrongly sent
    // call time to reach the server before the record is found empty.
    clock_.advanceTo(at.addMSecs(-1));
    settle();
    EXPECT_TRUE(server_->shown.empty());

    clock_.advanceTo(at);
    ASSERT_TRUE(shown(1));
    const auto& s = server_->shown.front();
    EXPECT_EQ(s.summary, "Title tavlin.signal.a");
    EXPECT_EQ(s.body, "Body");
    // "default" is the action key that desktop notification servers send back when the
    // notification itself is clicked.
    EXPECT_EQ(s.actions.value(0), "default");
    EXPECT_EQ(s.hints.value("desktop-entry").toString(), "velmora");
    EXPECT_EQ(s.hints.value("sound-name").toString(), "message-new-instant");
    EXPECT_EQ(ids(*centre), QStringList{"tavlin.habit.b"});
    EXPECT_EQ(clock_.armed(), at.addSecs(3600));

    // A minute past the instant, the total is still one: the request left the pending list when it
    // fired.
    clock_.advanceTo(at.addSecs(60));
    settle();
    EXPECT_EQ(server_->shown.size(), 1u);
}

// 02:30 on the fall-back day in Berlin happens twice; a request for the later one fires at that instant.
TEST_F(DesktopCentreTest, RepeatedHourFiresOnTheExactInstant) {
    // This is 01:00 summer time in Berlin, before both passes through 02:30. The clocks go back at
    // 01:00 UTC, so 00:30 UTC and 01:30 UTC both read 02:30 there.
    clock_.advanceTo(utc(2025, 10, 25, 23, 0));
    auto centre = makeCentre();
    const QDateTime later = utc(2025, 10, 26, 1, 30);  // 02:30 CET
    centre->add(once("tavlin.signal.x", later));
    clock_.advanceTo(utc(2025, 10, 26, 0, 30));  // 02:30 CEST, the first time round
    settle();
    EXPECT_TRUE(server_->shown.empty());
    clock_.advanceTo(later);
    EXPECT_TRUE(shown(1));
}

// A daily request stays pending after it fires, with its next instant worked out from the wall
// time and not by adding 24 hours.
TEST_F(DesktopCentreTest, DailyRequestRearms) {
    clock_.advanceTo(utc(2025, 3, 10, 19, 59));  // 20:59 in Berlin
    auto centre = makeCentre();
    centre->add({"tavlin.signal.review",
                 {"Review", "", true, "inbox_review", {{"route", "inbox_review"}}},
                 NotificationTrigger::daily(21, 0)});
    // 21:00 in Berlin is 20:00 UTC on this date, one minute after the clock's present time, so the
    // first firing is today.
    EXPECT_EQ(centre->pendingRequests().front().nextFireDate, utc(2025, 3, 10, 20, 0));
    centre->add(once("tavlin.signal.later", utc(2025, 4, 1, 8, 0)));
    // The file follows each new instant of the request, the other entry unchanged beside it.
    const auto expectWritten = [&](const QDateTime& next) {
        // Goes through written(), which flushes first, so the comparison is with the current state
        // and not with an older file.
        const auto entries = written(*centre);
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].request.identifier, "tavlin.signal.review");
        EXPECT_EQ(entries[0].at, next);
        EXPECT_EQ(entries[1].request, once("tavlin.signal.later", utc(2025, 4, 1, 8, 0)));
        EXPECT_EQ(entries[1].at, utc(2025, 4, 1, 8, 0));
    };
    expectWritten(utc(2025, 3, 10, 20, 0));
    clock_.advanceTo(utc(2025, 3, 10, 20, 0));
    ASSERT_TRUE(shown(1));
    // The fired request keeps its place ahead of the later one; expectWritten relies on that order
    // too.
    ASSERT_EQ(ids(*centre), (QStringList{"tavlin.signal.review", "tavlin.signal.later"}));
    EXPECT_EQ(centre->pendingRequests().front().nextFireDate, utc(2025, 3, 11, 20, 0));
    expectWritten(utc(2025, 3, 11, 20, 0));
    clock_.advanceTo(utc(2025, 3, 11, 20, 0));
    EXPECT_TRUE(shown(2));
    expectWritten(utc(2025, 3, 12, 20, 0));
    // Across the spring-forward night 21:00 is one hour earlier in UTC.
    clock_.advanceTo(utc(2025, 3, 29, 20, 30));
    // At 20:30 UTC that evening's 21:00, which was 20:00 UTC, has passed. The next one is on
    // summer time, two hours ahead of UTC, so it is 19:00 UTC, 23 hours after the last.
    EXPECT_EQ(centre->pendingRequests().front().nextFireDate, utc(2025, 3, 30, 19, 0));
    expectWritten(utc(2025, 3, 30, 19, 0));
}

// Signals on the bus can be sent by any program connected to it, so the centre has to judge them
// by their sender and not by the notification id alone.
TEST_F(DesktopCentreTest, ClicksComeBackOnlyFromTheServer) {
    auto centre = makeCentre();
    std::vector<NotificationResponse> responses;
    QObject::connect(centre.get(), &NotificationCentre::responded,
                     [&](const NotificationResponse& r) { responses.push_back(r); });
    const QDateTime at = utc(2025, 3, 10, 9, 10);
    centre->add(once("tavlin.signal.a", at, {{"item_id", "0190a1b2"}}));
    centre->add(once("tavlin.signal.b", at, {{"item_id", "other"}}));
    clock_.advanceTo(at);
    ASSERT_TRUE(shown(2));
    // Compares unique bus names. The sender check means something only once the centre holds the
    // name of this very server.
    ASSERT_TRUE(waitUntil([&] { return centre->serverOwner() == server_->bus().baseService(); }));

    // Another program on the bus sends the same signals: ignored.
    const QDBusConnection impostor = bus_->connect("impostor");
    // The ids are the real ones the server gave out, so only the sender sets these signals apart
    // from the valid ones below.
    FakeNotificationServer::invokeAction(impostor, server_->shown[0].id, "default");
    FakeNotificationServer::close(impostor, server_->shown[1].id, 2);
    // The impostor's round trip pushes its signals onto the bus, and the next steps give them time
    // to arrive. Without these the empty list could just mean that nothing had come in yet.
    roundTrip(impostor);
    roundTrip(server_->bus());
    QCoreApplication::processEvents();
    EXPECT_TRUE(responses.empty());

    FakeNotificationServer::invokeAction(server_->bus(), server_->shown[0].id, "default");
    ASSERT_TRUE(waitUntil([&] { return responses.size() == 1; }));
    EXPECT_EQ(responses[0].requestIdentifier, "tavlin.signal.a");
    EXPECT_EQ(responses[0].actionIdentifier, NotificationResponse::defaultAction);
    // The response carries the content of the original request, so whoever handles the click can
    // find the item again.
    EXPECT_EQ(responses[0].content.userInfo.value("item_id").toString(), "0190a1b2");
    EXPECT_EQ(responses[0].content.threadIdentifier, "thread-tavlin.signal.a");

    // A close with reason 2 from the true server comes back as a dismissal, which is a response
    // too and not silence.
    FakeNotificationServer::close(server_->bus(), server_->shown[1].id, 2);
    ASSERT_TRUE(waitUntil([&] { return responses.size() == 2; }));
    EXPECT_EQ(responses[1].requestIdentifier, "tavlin.signal.b");
    EXPECT_EQ(responses[1].actionIdentifier, NotificationResponse::dismissAction);
}

TEST_F(DesktopCentreTest, PendingRequestsSurviveARestart) {
    const QDateTime at = utc(2025, 3, 12, 8, 0);
    {
        // The inner block ends the first centre without flush() or a turn of the event loop, so
        // the held changes have to be written as it is destroyed.
        auto centre = makeCentre();
        centre->add(once("tavlin.signal.a", at));
        centre->add(
            {"tavlin.habit.h", {"Habit", "b", false, "h", {{"habit", "x"}}}, NotificationTrigger::daily(7, 15)});
        centre->add(once("tavlin.carplay.c", at.addSecs(60)));
        // An identifier that is not in the list is passed over, and the known one beside it is
        // still removed.
        centre->removePending({"tavlin.carplay.c", "unknown"});
    }
    auto again = makeCentre();
    const auto pending = again->pendingRequests();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].request, once("tavlin.signal.a", at));
    EXPECT_EQ(pending[0].nextFireDate, at);
    EXPECT_EQ(pending[1].request.trigger, NotificationTrigger::daily(7, 15));
    EXPECT_EQ(pending[1].request.content.userInfo.value("habit").toString(), "x");
    // The nearest instant wins. 07:15 in Berlin is 06:15 UTC, already past on the 10th, so the
    // habit is next due on the 11th, a day before the signal.
    EXPECT_EQ(clock_.armed(), utc(2025, 3, 11, 6, 15));
}

// A planning run cancels and adds many requests in one turn of the event loop: the file is replaced once, when
// control returns to the loop, and then holds the final list; flush() writes a held change at once, and only then.
TEST_F(DesktopCentreTest, ChangesOfOneTurnAreWrittenOnceAtItsEnd) {
    const QDateTime at = utc(2025, 3, 12, 8, 0);
    // Reads the file without flushing, unlike written(), because a flush here would cause the very
    // write the test is counting.
    const auto fileList = [&] {
        QFile f(file());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return PendingNotificationList::read(f.readAll()).value_or(PendingNotificationList{}).requests;
    };
    auto centre = makeCentre();
    // Counted from here, so that writes made while the centre started do not matter.
    const int before = centre->writes();
    centre->add(once("tavlin.signal.a", at));
    centre->add(once("tavlin.signal.b", at.addSecs(60)));
    centre->add(once("tavlin.signal.c", at.addSecs(120)));
    centre->removePending({"tavlin.signal.b"});
    // Adding an identifier that is already pending replaces the request where it stands: "a" stays
    // ahead of "c" although its new instant is later.
    centre->add(once("tavlin.signal.a", at.addSecs(180)));
    EXPECT_EQ(centre->writes(), before);
    EXPECT_FALSE(QFile::exists(file()));

    ASSERT_TRUE(waitUntil([&] { return centre->writes() > before; }));
    // One more turn of the loop, so that a second write, were one scheduled, would show in the
    // count.
    QCoreApplication::processEvents();
    EXPECT_EQ(centre->writes(), before + 1);
    const std::vector<PendingNotificationList::Entry> expected{
        {once("tavlin.signal.a", at.addSecs(180)), at.addSecs(180)},
        {once("tavlin.signal.c", at.addSecs(120)), at.addSecs(120)}};
    EXPECT_EQ(fileList(), expected);

    centre->removePending({"tavlin.signal.c"});
    centre->flush();
    EXPECT_EQ(centre->writes(), before + 2);
    EXPECT_EQ(fileList(), std::vector<PendingNotificationList::Entry>{expected.front()});
    // Nothing has changed since the last flush, so neither this call nor the turn of the loop
    // after it may write again.
    centre->flush();
    QCoreApplication::processEvents();
    EXPECT_EQ(centre->writes(), before + 2);
}

// The list carries the entries' titles: only its owner may read it, whatever the umask, and a list an earlier
// build left readable by others is narrowed when it is next written.
TEST_F(DesktopCentreTest, ThePendingListIsReadableByItsOwnerOnly) {
    struct Case {
        mode_t umask;
        bool earlierFile;
    };
    // 022 is a common umask. With 0 the system takes no permission bits away, so the mode found is
    // the one the program asked for. The third case starts from an existing file with mode 0644.
    for (const Case c : {Case{022, false}, Case{0, false}, Case{0, true}}) {
        SCOPED_TRACE(testing::Message() << "umask " << std::oct << c.umask << (c.earlierFile ? ", earlier file" : ""));
        QFile::remove(file());
        if (c.earlierFile) {
            QDir().mkpath(QFileInfo(file()).absolutePath());
            QFile f(file());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(R"({"version":1,"requests":[]})");
            f.close();
            ASSERT_EQ(::chmod(QFile::encodeName(file()).constData(), 0644), 0);
        }
        // The umask belongs to the whole process, so it is put back right after the block. The
        // centre is destroyed inside the block and its last write falls under the tested value.
        const mode_t previous = ::umask(c.umask);
        {
            auto centre = makeCentre();
            centre->add(once("tavlin.signal.a", utc(2025, 3, 12, 8, 0)));
        }
        ::umask(previous);
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(file()).constData(), &info), 0);
        // The mask drops the file type and keeps the permission and special bits, so 0600 means
        // read and write for the owner and nothing else.
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        EXPECT_EQ(makeCentre()->pendingRequests().size(), 1u);
    }
}

// The clock restarts at 09:30 on the 11th. The request due at 10:30 the day before is then 23
// hours late and is shown; the one due at 08:30 is 25 hours late and is dropped with a log line.
TEST_F(DesktopCentreTest, MissedRequestsAtStartDeliveredUpTo24HoursLate) {
    clock_.advanceTo(utc(2025, 3, 10, 8, 0));
    {
        auto centre = makeCentre();
        centre->add(once("tavlin.signal.late23", utc(2025, 3, 10, 10, 30)));
        centre->add(once("tavlin.signal.late25", utc(2025, 3, 10, 8, 30)));
        centre->add(once("tavlin.signal.future", utc(2025, 3, 12, 12, 0)));
    }
    LogCapture log;
    // Set while no centre exists, so neither request can fire at its instant; both are found late
    // when the next centre loads the list.
    clock_.set(utc(2025, 3, 11, 9, 30));  // the application was not running meanwhile
    auto centre = makeCentre();
    ASSERT_TRUE(shown(1));
    EXPECT_EQ(server_->shown[0].summary, "Title tavlin.signal.late23");
    EXPECT_EQ(ids(*centre), QStringList{"tavlin.signal.future"});
    EXPECT_TRUE(log.contains("tavlin.signal.late25"));
}

TEST_F(DesktopCentreTest, AnAlertDueWithoutAServerIsDeliveredOnceWhenOneAppears) {
    server_.reset();  // the desktop is still starting: nobody owns the name
    auto centre = makeCentre();
    int failures = 0;
    countFailures(*centre, failures);
    const QDateTime at = utc(2025, 3, 10, 9, 30);
    centre->add(once("tavlin.signal.a", at));
    centre->add(once("tavlin.signal.later", at.addSecs(3600)));
    clock_.advanceTo(at);
    // With nobody owning the name the Notify call fails, and the alert moves from the pending list
    // to the undelivered one.
    ASSERT_TRUE(failedTimes(*centre, failures, 1));
    EXPECT_EQ(centre->undelivered(), QStringList{"tavlin.signal.a"});
    EXPECT_EQ(ids(*centre), QStringList{"tavlin.signal.later"}) << "it fired: no longer pending";
    centre->removePending({"tavlin.signal.a"});  // what the reminder engine does with a signal that has passed
    // Removing a pending request does not reach an alert that has already fired, so it still waits
    // for a server.
    EXPECT_EQ(centre->undelivered(), QStringList{"tavlin.signal.a"});

    startServer();
    ASSERT_TRUE(shown(1));
    EXPECT_EQ(server_->shown[0].summary, "Title tavlin.signal.a");
    // The entry goes only once the server's answer is back, which may be after the notification is
    // in the server's record.
    EXPECT_TRUE(waitUntil([&] { return centre->undelivered().isEmpty(); }));

    // The server restarts, then the application: nothing is shown twice.
    startServer();
    ASSERT_TRUE(waitUntil([&] { return centre->serverOwner() == server_->bus().baseService(); }));
    settle();
    // The delivered alert must be gone from the file as well, or the next centre would send it a
    // second time.
    centre.reset();
    centre = makeCentre();
    settle();
    EXPECT_TRUE(server_->shown.empty());
    EXPECT_EQ(ids(*centre), QStringList{"tavlin.signal.later"});
}

// The appearance of a server is what triggers another attempt, not activity in the centre;
// otherwise each add or clock event would repeat a call that is bound to fail.
TEST_F(DesktopCentreTest, WithoutAServerAFailedAlertIsNotSentAgainWithEveryNewRequestOrInstant) {
    server_.reset();
    auto centre = makeCentre();
    int failures = 0;
    countFailures(*centre, failures);
    const QDateTime at = utc(2025, 3, 10, 9, 30);
    centre->add(once("tavlin.signal.a", at));
    clock_.advanceTo(at);
    ASSERT_TRUE(failedTimes(*centre, failures, 1));

    // A busy day goes on with nobody serving notifications: new requests, one more instant, a clock set.
    for (int i = 0; i < 5; ++i)
        centre->add(once(QStringLiteral("tavlin.signal.next%1").arg(i), at.addSecs(3600 * (i + 1))));
    // This is the instant of next0, the first of five requests spaced an hour apart. The clock
    // change on the next line makes nothing further due, as next1 comes another hour after next0.
    clock_.advanceTo(at.addSecs(3600));
    clock_.set(at.addSecs(3700));
    // Only the one that fell due now was tried; the first is not sent again for each of them.
    ASSERT_TRUE(failedTimes(*centre, failures, 2));
    roundTrip(QDBusConnection(QStringLiteral("client%1").arg(clients_)));  // any further call has had its answer
    QCoreApplication::processEvents();
    EXPECT_EQ(failures, 2);
    EXPECT_EQ(centre->undelivered(), (QStringList{"tavlin.signal.a", "tavlin.signal.next0"}));

    // A server takes the name: both go to it, once each.
    startServer();
    // The new server starts with an empty record, so two entries mean one per alert, in the order
    // in which they fell due.
    ASSERT_TRUE(shown(2));
    EXPECT_EQ(server_->shown[0].summary, "Title tavlin.signal.a");
    EXPECT_EQ(server_->shown[1].summary, "Title tavlin.signal.next0");
    EXPECT_TRUE(waitUntil([&] { return centre->undelivered().isEmpty(); }));
}

// The limit of 24 hours runs from the alert's instant also when it was tried once and failed, and
// it is applied at the next start.
TEST_F(DesktopCentreTest, AnUndeliveredAlertGoesOutOnceAtTheNextStartWithin24Hours) {
    struct Case {
        const char* name;
        qint64 restartAfter;  // seconds after the instant
        bool delivered;
    };
    const Case cases[] = {
        {"23 hours late", 23 * 3600, true},
        {"25 hours late", 25 * 3600, false},
    };
    const QDateTime at = utc(2025, 3, 10, 9, 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the previous case left, so the centre loads only this case's alert. The
        // clock also goes back to a minute before the instant.
        QFile::remove(file());
        clock_.set(at.addSecs(-60));
        server_.reset();
        {
            auto centre = makeCentre();
            int failures = 0;
            countFailures(*centre, failures);
            centre->add(once("tavlin.signal.a", at));
            clock_.advanceTo(at);
            ASSERT_TRUE(failedTimes(*centre, failures, 1));
        }  // the application ends with the alert undelivered
        clock_.set(at.addSecs(c.restartAfter));
        // The server is there before the centre starts, so the alert's age is what decides between
        // delivery and the log line.
        startServer();
        LogCapture log;
        auto centre = makeCentre();
        if (c.delivered) {
            ASSERT_TRUE(shown(1));
            EXPECT_EQ(server_->shown[0].summary, "Title tavlin.signal.a");
        } else {
            settle();
            EXPECT_TRUE(server_->shown.empty());
            EXPECT_TRUE(log.contains("tavlin.signal.a"));
        }
        // Holds in both cases: an alert leaves the undelivered list when it is shown and also when
        // it is given up as too old.
        EXPECT_TRUE(waitUntil([&] { return centre->undelivered().isEmpty(); }));
        const size_t shownBefore = server_->shown.size();
        centre.reset();
        centre = makeCentre();  // and the start after that shows nothing again
        settle();
        EXPECT_EQ(server_->shown.size(), shownBefore);
    }
}

// The file keeps a next instant for each request, but for a daily one that instant belongs to the
// zone it was saved in. It has to be worked out anew on loading: 21:00 is 18:00 UTC in Moscow and
// 20:00 UTC in Berlin.
TEST_F(DesktopCentreTest, ADailyRequestFiresAtTheWallTimeOfTheZoneItIsLoadedIn) {
    struct Case {
        const char* name;
        const char* savedIn;
        const char* loadedIn;
        QDateTime next;  // 21:00 in the zone it is loaded in
    };
    const Case cases[] = {
        {"Berlin to Moscow", "Europe/Berlin", "Europe/Moscow", utc(2025, 3, 10, 18, 0)},
        {"Moscow to Berlin", "Europe/Moscow", "Europe/Berlin", utc(2025, 3, 10, 20, 0)},
        {"the same zone", "Europe/Berlin", "Europe/Berlin", utc(2025, 3, 10, 20, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(file());
        clock_.set(utc(2025, 3, 10, 12, 0));
        // This centre is a temporary, destroyed at the end of the statement, which leaves its list
        // in the file for the next one.
        makeCentre(QTimeZone(c.savedIn))
            ->add({"tavlin.signal.review",
                   {"Review", "", true, "inbox_review", {{"route", "inbox_review"}}},
                   NotificationTrigger::daily(21, 0)});
        clock_.set(utc(2025, 3, 10, 15, 0));  // the restart
        auto centre = makeCentre(QTimeZone(c.loadedIn));
        ASSERT_EQ(centre->pendingRequests().size(), 1u);
        EXPECT_EQ(centre->pendingRequests().front().nextFireDate, c.next);
        EXPECT_EQ(clock_.armed(), c.next);
        // The same server serves all three cases, so its record grows and the checks are relative
        // to this count.
        const size_t shownBefore = server_->shown.size();
        clock_.advanceTo(c.next.addSecs(-1));
        settle();
        EXPECT_EQ(server_->shown.size(), shownBefore);
        clock_.advanceTo(c.next);
        EXPECT_TRUE(shown(shownBefore + 1));
    }
}

TEST_F(DesktopCentreTest, DamagedFileGivesAnEmptyListAndALogLine) {
    // Three kinds of damage: text that is not JSON, JSON that is not an object, and an object
    // whose "requests" is not a list.
    const char* damaged[] = {"{not json", "[1,2,3]", "{\"requests\": 5}"};
    for (const char* text : damaged) {
        QDir().mkpath(QFileInfo(file()).absolutePath());
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        // Has to exist before the centre, because the file is read and the damage reported while
        // the centre starts.
        LogCapture log;
        auto centre = makeCentre();
        EXPECT_TRUE(centre->pendingRequests().empty()) << text;
        EXPECT_TRUE(log.contains("damaged")) << text;
        centre->add(once("tavlin.signal.ok", utc(2025, 3, 12, 8, 0)));  // and the centre works on
        EXPECT_EQ(ids(*centre), QStringList{"tavlin.signal.ok"}) << text;
        QFile::remove(file());
    }
}

// The list is replaced on every write: a link at its name is neither read through nor written through (the file
// it names keeps its content), and a FIFO or a folder there is left as it is; the centre works on in memory and
// says so once.
TEST_F(DesktopCentreTest, WhatIsNotARegularFileAtTheListsNameIsLeftAsItIs) {
    const QString target = dir_.filePath("elsewhere.txt");
    struct Case {
        const char* what;
        std::function<void()> make;
        std::function<void()> check;
    };
    // Shows that nothing was written through the link, as its target keeps its content, and that
    // the link itself was not replaced.
    const auto keptTarget = [&] {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("not the list"));
        EXPECT_TRUE(QFileInfo(file()).isSymLink());
    };
    const Case cases[] = {
        {"a link to another file",
         [&] {
             QFile f(target);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write("not the list");
             f.close();
             ASSERT_TRUE(QFile::link(target, file()));
         },
         keptTarget},
        {"a link to nothing", [&] { ASSERT_TRUE(QFile::link(dir_.filePath("missing.txt"), file())); },
         [&] {
             // Writing through the dangling link would have created this file.
             EXPECT_FALSE(QFile::exists(dir_.filePath("missing.txt")));
             EXPECT_TRUE(QFileInfo(file()).isSymLink());
         }},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(file()).constData(), 0600), 0); },
         [&] {
             // lstat looks at the name itself without opening it; opening a FIFO for reading could
             // block until a writer comes.
             struct stat info {};
             ASSERT_EQ(::lstat(QFile::encodeName(file()).constData(), &info), 0);
             EXPECT_TRUE(S_ISFIFO(info.st_mode));
         }},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkpath(file())); }, [&] { EXPECT_TRUE(QFileInfo(file()).isDir()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir().mkpath(QFileInfo(file()).absolutePath());
        c.make();
        {
            LogCapture log;
            auto centre = makeCentre();
            centre->add(once("tavlin.signal.a", utc(2025, 3, 12, 8, 0)));
            // Two changes with a flush each make two attempts to write, so finding exactly one log
            // line below shows that the message is not repeated.
            centre->flush();
            centre->add(once("tavlin.signal.b", utc(2025, 3, 12, 9, 0)));
            centre->flush();
            EXPECT_EQ(ids(*centre), (QStringList{"tavlin.signal.a", "tavlin.signal.b"}));
            EXPECT_EQ(std::count_if(LogCapture::lines().begin(), LogCapture::lines().end(),
                                    [](const QString& l) { return l.contains("pending list is not written"); }),
                      1);
        }
        // Runs after the centre is gone, so whatever it does with the file on its way out is
        // checked too.
        c.check();
        QFile::remove(target);
        // isDir() follows links, so the second test keeps the recursive removal to a real folder;
        // for a link, only the link is removed.
        if (QFileInfo(file()).isDir() && !QFileInfo(file()).isSymLink())
            QDir(file()).removeRecursively();
        else
            QFile::remove(file());
    }
}

// set() jumps the clock, as when the time is changed by hand. A request whose instant was skipped
// is still due, here five seconds late.
TEST_F(DesktopCentreTest, ClockSetDeliversWhatFellDue) {
    auto centre = makeCentre();
    const QDateTime at = utc(2025, 3, 10, 12, 0);
    centre->add(once("tavlin.signal.a", at));
    clock_.set(at.addSecs(5));  // the clock jumped past the instant
    EXPECT_TRUE(shown(1));
    EXPECT_TRUE(centre->pendingRequests().empty());
}

// The decision is kept in the settings and has three states: none yet, denied and allowed. Without
// a decision a request for permission puts the question; without a prompt to put it with, it
// throws.
TEST_F(DesktopCentreTest, AuthorisationIsTheApplicationsOwnDecision) {
    auto centre = makeCentre();
    EXPECT_EQ(centre->authorizationStatus(), NotificationCentre::Authorization::notDetermined);
    EXPECT_THROW(await(centre->requestAuthorization()), NotificationError) << "no prompt installed";

    // The question is put and the call returns at once, before the person answers; asked again while it is
    // open, it is not put twice.
    std::vector<std::function<void(std::optional<bool>)>> questions;
    // The prompt only stores the answer callback, so the test decides when the person answers and
    // with what: yes, no, or nothing at all.
    centre->setPrompt([&](std::function<void(std::optional<bool>)> answer) { questions.push_back(std::move(answer)); });
    int changes = 0;
    QObject::connect(centre.get(), &NotificationCentre::authorizationChanged, [&] { ++changes; });
    // False here means not allowed so far. It is no refusal, as the status stays undetermined and
    // nothing is saved.
    EXPECT_FALSE(await(centre->requestAuthorization()));
    EXPECT_FALSE(await(centre->requestAuthorization()));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(centre->asking());
    EXPECT_EQ(centre->authorizationStatus(), NotificationCentre::Authorization::notDetermined);

    // Gone without an answer (closed, the program quitting): nothing is decided, and the next call asks again.
    questions.back()(std::nullopt);
    EXPECT_FALSE(centre->asking());
    EXPECT_FALSE(settings_.contains(DesktopNotificationCentre::decisionKey));
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(await(centre->requestAuthorization()));
    ASSERT_EQ(questions.size(), 2u);

    // The person says no: kept, reported once, and later calls ask no more.
    questions.back()(false);
    questions.back()(true);  // a second answer to the same question changes nothing
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(centre->authorizationStatus(), NotificationCentre::Authorization::denied);
    EXPECT_FALSE(await(centre->requestAuthorization()));
    EXPECT_EQ(questions.size(), 2u);
    // A try block instead of EXPECT_THROW, because the kind and the message of the error are
    // checked as well.
    try {
        centre->add(once("tavlin.signal.a", utc(2025, 3, 12, 8, 0)));
        ADD_FAILURE() << "add succeeded while notifications are denied";
    } catch (const NotificationError& error) {
        EXPECT_EQ(error.kind(), NotificationError::Case::notAllowed);
        EXPECT_EQ(error.message(), "not allowed");
    }
    EXPECT_TRUE(centre->pendingRequests().empty());

    // Written to the settings directly, past the centre. That the status follows at once shows the
    // centre does not hold on to the earlier answer.
    settings_.setValue(DesktopNotificationCentre::decisionKey, "allowed");
    EXPECT_EQ(centre->authorizationStatus(), NotificationCentre::Authorization::authorized);
    EXPECT_NO_THROW(centre->add(once("tavlin.signal.a", utc(2025, 3, 12, 8, 0))));

    // Decided again from the setting: kept in place of the decision there was, and reported.
    centre->decide(false);
    // Two in all: the refusal above and this call. The direct write to the settings in between was
    // not reported.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(settings_.value(DesktopNotificationCentre::decisionKey).toString(), QStringLiteral("denied"));
    EXPECT_EQ(centre->authorizationStatus(), NotificationCentre::Authorization::denied);
}

// The centre asks whether the application is active at the time a request fires, so the two
// requests differ only by the flag changed between their instants. Both are shown, and only the
// first is also reported as presented in the foreground.
TEST_F(DesktopCentreTest, ForegroundDeliveryIsReported) {
    auto centre = makeCentre();
    bool active = true;
    centre->setApplicationActive([&] { return active; });
    QStringList presented;
    QObject::connect(centre.get(), &NotificationCentre::presentedInForeground,
                     [&](const NotificationRequest& r) { presented << r.identifier; });
    centre->add(once("tavlin.habit.1", utc(2025, 3, 10, 9, 1)));
    centre->add(once("tavlin.habit.2", utc(2025, 3, 10, 9, 2)));
    clock_.advanceTo(utc(2025, 3, 10, 9, 1));
    active = false;
    clock_.advanceTo(utc(2025, 3, 10, 9, 2));
    EXPECT_TRUE(shown(2)) << "shown as a banner either way";
    EXPECT_EQ(presented, QStringList{"tavlin.habit.1"});
}

// Uses real time: armed 200 ms ahead, the clock must not fire early and may be up to a second
// late, which leaves room for a busy machine.
TEST(SystemWallClock, FiresAtTheArmedInstant) {
    SystemWallClock clock;
    const QDateTime at = clock.now().addMSecs(200);
    // A default QDateTime is invalid, so it serves as the mark that the clock has not fired yet.
    QDateTime firedAt;
    QObject::connect(&clock, &WallClock::fired, [&] { firedAt = clock.now(); });
    clock.armAt(at);
    ASSERT_TRUE(waitUntil([&] { return firedAt.isValid(); }, 5000));
    EXPECT_GE(firedAt, at);
    EXPECT_LT(at.msecsTo(firedAt), 1000);
}

}  // namespace
