/*
 * Runs the place picker, its geocoder, the map's view arithmetic, the tile loader and the canvas
 * against a loopback HTTP server and a clock moved by hand. A picker test gives the model a query
 * or a stopped camera, lets the request travel over a real socket, and waits until nothing is
 * pending before it looks at the results or the name. Geocoder and tile tests share one fake
 * server: a test fills in the replies first, then reads the request log to see what was asked.
 * Replies have to be in place before the request arrives, because an unknown query is answered
 * with an empty list and an unknown path with a 404.
 */
#include "alarms/alarms_screens.h"
#include "alarms/map_canvas.h"
#include "alarms/map_tiles.h"
#include "alarms/map_view_model.h"
#include "alarms/place_picker_model.h"
#include "alarms/place_picker_sheet.h"

#include "app/app_model.h"
#include "app/language_fixture.h"
#include "app/view_kit/palette.h"
#include "platform/configuration.h"
#include "platform/manual_clock.h"
#include "sheet_fixture.h"
#include "support/screen_contrast.h"
#include "support/wait_until.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace tavlin {
namespace {

using namespace std::chrono_literals;
using testsupport::settle;
using testsupport::waitUntil;

// A geocoder of the test's own on 127.0.0.1: answers /search by the query and /reverse with one place; an
// answer to a held query waits until the test releases it.
class FakeGeocoderServer : public QObject {
public:
    // A query missing here still gets a valid answer, an empty array, so a test enters just the
    // queries that should find something.
    std::map<QString, QByteArray> searches;  // query -> body
    // The same body answers whatever coordinates are asked about; the default object carries
    // neither a name nor an address.
    QByteArray reverseBody = "{}";
    // Looked up once, when the request is read, so a query has to be entered here before it is
    // sent.
    QSet<QString> held;
    // Written before the answer goes out, and for held queries too, so a test can wait for an
    // entry here to know that a request is in flight.
    QStringList requests;                     // "search:<q>", "reverse" or the path of any other request
    std::map<QString, QByteArray> files;      // other paths -> body
    std::map<QString, QByteArray> redirects;  // other paths -> the address a 302 answer names

    FakeGeocoderServer() {
        // No port is named, so the system hands out a free one and parallel runs do not collide;
        // base() reads it back.
        if (!server_.listen(QHostAddress::LocalHost)) qFatal("fake geocoder: cannot listen");
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several queued sockets, so the queue is
            // drained rather than taking a single socket per signal.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            }
        });
    }
    // The /api/ prefix has to agree with the paths compared in read(). The tile tests take just
    // the port from here and build addresses outside that prefix.
    QUrl base() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/api/").arg(server_.serverPort())); }
    // Answers the requests parked for this query and lets later ones pass straight through. The
    // body is looked up now, not when the request came, so it may still be changed while the
    // answer is held.
    void release(const QString& query) {
        held.remove(query);
        for (auto it = waiting_.begin(); it != waiting_.end();) {
            // The QPointer turns null if the socket was deleted while it waited; such an entry is
            // passed over instead of being written to.
            if (it->first == query && it->second) {
                answer(it->second, searches[query]);
                // erase() already returns the next entry; advancing as well would skip one.
                it = waiting_.erase(it);
            } else {
                ++it;
            }
        }
    }

private:
    // Gathers bytes up to the blank line that ends the headers, then picks the reply by path. The
    // method is not looked at and a request body is not waited for.
    void read(QTcpSocket* socket) {
        // The headers may arrive in several pieces, one readyRead each, so the bytes are kept per
        // socket until the blank line is there.
        buffers_[socket] += socket->readAll();
        if (!buffers_[socket].contains("\r\n\r\n")) return;
        // "GET /api/search?q=x HTTP/1.1" splits at the spaces into three parts, and index 1 is the
        // target. value() gives an empty array when a part is missing, so a malformed line does
        // not read out of range.
        const QList<QByteArray> line = buffers_[socket].split('\n').first().split(' ');
        // The key is a pointer: bytes left behind could be taken for the start of another request
        // if a later socket got the same address.
        buffers_.remove(socket);
        const QUrl url(QString::fromUtf8(line.value(1)));
        const QUrlQuery query(url);
        if (url.path() == QLatin1String("/api/search")) {
            // Cyrillic letters travel percent-encoded; full decoding restores the text that the
            // tests use as keys in searches and held.
            const QString q = query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
            requests << QStringLiteral("search:") + q;
            if (held.contains(q)) {
                waiting_.emplace_back(q, socket);
                return;
            }
            // count() comes first because operator[] would add an empty body for an unknown query,
            // and an empty body is not valid JSON.
            answer(socket, searches.count(q) ? searches[q] : QByteArray("[]"));
        } else if (url.path() == QLatin1String("/api/reverse")) {
            requests << QStringLiteral("reverse");
            answer(socket, reverseBody);
        } else if (files.count(url.path())) {
            requests << url.path();
            answer(socket, files[url.path()]);
        } else if (redirects.count(url.path())) {
            requests << url.path();
            // The zero length completes the reply at its headers, so a client that does not go to
            // the new address has nothing more to wait for.
            socket->write("HTTP/1.1 302 Found\r\nLocation: " + redirects[url.path()] +
                          "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
        } else {
            requests << url.path();
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
        }
    }
    // Tile pictures are sent through here as well and are labelled JSON like the rest, so the tile
    // tests say nothing about how the content type is treated.
    static void answer(QTcpSocket* socket, const QByteArray& body) {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n" + body);
        // Qt closes the socket after the bytes still queued have been written, so a large body is
        // not cut short.
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    QHash<QTcpSocket*, QByteArray> buffers_;
    // Filled by read() in order of arrival. Several requests may wait on the same query, and
    // release() answers them together.
    std::vector<std::pair<QString, QPointer<QTcpSocket>>> waiting_;
};

// Builds a geocoder answer whose entries are numbered from 0 and lie 0.001 degrees apart both
// ways: entry 1 is at 55.701, 37.601. The coordinates are written as strings, which the parser has
// to accept beside plain numbers.
QByteArray places(int count, const QString& prefix) {
    QJsonArray array;
    for (int i = 0; i < count; ++i) {
        array.append(QJsonObject{{"lat", QString::number(55.7 + i * 0.001)},
                                 {"lon", QString::number(37.6 + i * 0.001)},
                                 {"name", QStringLiteral("%1 %2").arg(prefix).arg(i)},
                                 {"display_name", QStringLiteral("%1 %2, Москва").arg(prefix).arg(i)}});
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// A position source that answers when the test says so: requestOnce() merely counts, and deliver()
// emits the position at once, whether or not one was asked for.
class FakePosition : public PositionProvider {
public:
    int requests = 0;
    void requestOnce() override { ++requests; }
    void deliver(Coordinate at) { Q_EMIT located(at); }
};

// Builds pickers around the fake server, position source and clock. Members are initialised from
// top to bottom, and several of them read the ones above.
class PlacePickerTest : public testsupport::SheetFixture {
protected:
    // Starts at the fixture's own time. The picker's typing delay runs on this clock, so it passes
    // when a test calls advance() and not through real waiting.
    ManualClock manual{QDateTime::fromMSecsSinceEpoch(qint64(utcSeconds() * 1000), Qt::UTC),
                       QTimeZone("Europe/Berlin")};
    // Has to stand above the configuration: base() needs the port, which is known once the
    // server's constructor has started listening.
    FakeGeocoderServer server;
    // The place search the application makes from its configuration.
    ConfiguredPlaces configured{
        Configuration(QVariantMap{{QStringLiteral("VelmoraGeocoderURL"), server.base().toString()}})};
    Geocoder& geocoder = *configured.geocoder();
    FakePosition position;
    // What the pick handler received, in order; stays empty for pickers made without a handler.
    std::vector<TriggerReminder> picked;

    double utcSeconds() const { return now_->unixSeconds(); }
    // Without a handler the model gets an empty function, and a null geocoder makes a picker with
    // no place search. The handler captures the fixture and the model is given the address of its
    // position source, so a picker must not outlive the test.
    std::unique_ptr<PlacePickerModel> picker(bool withHandler, Geocoder* chosen) {
        PlacePickerModel::PickHandler handler;
        if (withHandler) handler = [this](const TriggerReminder& trigger) { picked.push_back(trigger); };
        return std::make_unique<PlacePickerModel>(model_.get(), EntityID::generate(*now_), handler, chosen, &position,
                                                  manual, clock());
    }
    // Zero pending also holds before anything was asked, so call this after the step that starts
    // the request; otherwise it returns at once and proves nothing.
    bool idle(PlacePickerModel& model) {
        return waitUntil([&] { return model.pending() == 0; });
    }
};

// Twelve places are served and eight listed, numbers 0 to 7. The request log ends with exactly one
// entry, so the single letter typed first was not sent either, although its delay ran out in full.
TEST_F(PlacePickerTest, SearchWaitsForTwoLettersAndListsAtMostEight) {
    server.searches[QStringLiteral("ка")] = places(12, QStringLiteral("Кафе"));
    auto model = picker(false, &geocoder);
    // Three characters but one letter: a length check made before trimming would let this through.
    model->setQuery(QStringLiteral(" к\t"));
    manual.advance(350ms);
    EXPECT_TRUE(model->results().empty());
    model->setQuery(QStringLiteral("  ка "));
    manual.advance(349ms);
    EXPECT_TRUE(server.requests.isEmpty());  // still typing
    manual.advance(1ms);
    ASSERT_TRUE(idle(*model));
    EXPECT_EQ(server.requests, QStringList{QStringLiteral("search:ка")});  // the two letters alone
    ASSERT_EQ(model->results().size(), 8u);
    EXPECT_EQ(model->results()[0].name, QStringLiteral("Кафе 0"));
    EXPECT_EQ(model->results()[7].name, QStringLiteral("Кафе 7"));
}

// Forces the answers to come back in the wrong order: the first is held at the server until the
// second has been listed, then let go.
TEST_F(PlacePickerTest, ALateAnswerToAnOlderQueryIsDropped) {
    server.searches[QStringLiteral("дом")] = places(3, QStringLiteral("Дом"));
    server.searches[QStringLiteral("дача")] = places(2, QStringLiteral("Дача"));
    server.held.insert(QStringLiteral("дом"));
    auto model = picker(false, &geocoder);
    model->setQuery(QStringLiteral("дом"));
    model->search();
    // Makes sure the older request has reached the server and is parked before the query changes;
    // otherwise there might be no late answer to drop.
    ASSERT_TRUE(waitUntil([&] { return server.requests.size() == 1; }));
    model->setQuery(QStringLiteral("дача"));
    model->search();
    ASSERT_TRUE(waitUntil([&] { return model->results().size() == 2; }));
    // The older answer has three places and the newer two, so the size alone shows which one the
    // model kept.
    server.release(QStringLiteral("дом"));
    ASSERT_TRUE(idle(*model));
    ASSERT_EQ(model->results().size(), 2u);
    EXPECT_EQ(model->results()[0].name, QStringLiteral("Дача 0"));
}

// A latitude past 90, a longitude that is no finite number, a missing latitude and an entry that
// is no object each cost just their own entry, and the good one among them survives. A body that
// is not JSON at all throws instead.
TEST_F(PlacePickerTest, GeocoderAnswersAreCheckedAndPlain) {
    const QByteArray body = R"([
        {"lat": "95", "lon": "10", "name": "north of the pole"},
        {"lat": "55.7", "lon": "nan", "name": "no longitude"},
        {"lat": 55.75, "lon": 37.61, "name": "<b>Кафе</b>\nline", "display_name": "Тверская, 1"},
        {"lon": 37.61, "name": "no latitude"},
        "not an object"
    ])";
    const auto found = HttpGeocoder::parse(body);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, QStringLiteral("<b>Кафе</b> line"));  // shown as plain text, control characters gone
    EXPECT_EQ(found[0].coordinate, (Coordinate{55.75, 37.61}));
    EXPECT_THROW(HttpGeocoder::parse("<html>"), GeocoderError);
}

// The cases run from the most exact name to none: street with number, street, the place's own name
// ahead of its town, then the town. When the answer holds none of these, the name already in the
// picker stays.
TEST_F(PlacePickerTest, AddressNamingRules) {
    const struct {
        const char* name;
        QJsonObject address;
        QString placeName;
        const char* expected;  // the name after the look-up; the picker's own name when none
    } cases[] = {
        {"street and number", {{"road", "Тверская улица"}, {"house_number", "7"}}, {}, "Тверская улица, 7"},
        {"street alone", {{"road", "Арбат"}}, {}, "Арбат"},
        {"the place's name", {{"city", "Москва"}}, QStringLiteral("Парк Горького"), "Парк Горького"},
        {"the town", {{"city", "Москва"}}, {}, "Москва"},
        {"nothing", {}, {}, "Свой"},
    };
    for (const auto& c : cases) {
        QJsonObject answer{{"lat", "55.7"}, {"lon", "37.6"}, {"address", c.address}};
        // The cases written with {} have a null string, so their answer has no name field at all,
        // which is not the same as an empty one.
        if (!c.placeName.isNull()) answer.insert(QStringLiteral("name"), c.placeName);
        server.reverseBody = QJsonDocument(answer).toJson(QJsonDocument::Compact);
        // A fresh model for each case, so a name found in one cannot be left over in the next.
        auto model = picker(false, &geocoder);
        model->setName(QStringLiteral("Свой"));  // typed by hand: replaced when the look-up finds something
        model->cameraStopped({55.70, 37.60});
        ASSERT_TRUE(idle(*model)) << c.name;
        EXPECT_EQ(model->name(), QString::fromUtf8(c.expected)) << c.name;
    }
}

// A camera stop normally starts a look-up that replaces the name. The stop that follows from
// picking a result must not, or the name the user chose would give way to a street address.
TEST_F(PlacePickerTest, PickedResultKeepsItsNameUntilTheMapMovesAgain) {
    server.searches[QStringLiteral("кафе")] = places(2, QStringLiteral("Кафе"));
    server.reverseBody = R"({"lat": "55.7", "lon": "37.6", "address": {"road": "Арбат", "house_number": "1"}})";
    auto model = picker(false, &geocoder);
    model->setQuery(QStringLiteral("кафе"));
    model->search();
    ASSERT_TRUE(waitUntil([&] { return model->results().size() == 2; }));
    model->pickResult(1);
    EXPECT_TRUE(model->results().empty());  // the recent places show again
    // Plays the map's part by reporting a stop at the very point the model asked the camera to go
    // to. The model has to recognise it as its own move, hence no reverse request below.
    model->cameraStopped(model->camera()->first);
    ASSERT_TRUE(idle(*model));
    EXPECT_EQ(model->name(), QStringLiteral("Кафе 1"));
    EXPECT_EQ(server.requests.count(QStringLiteral("reverse")), 0);
    model->cameraStopped({55.71, 37.62});  // panned afterwards
    ASSERT_TRUE(idle(*model));
    EXPECT_EQ(model->name(), QStringLiteral("Арбат, 1"));
}

// A place missing either coordinate is dropped, and so is latitude 91. Longitude -180 is kept: the
// limit itself counts as in range. The order of the kept places does not change.
TEST_F(PlacePickerTest, RecentPlacesNeedBothCoordinatesInRange) {
    const auto trigger = [](const char* name, std::optional<double> lat, std::optional<double> lon) {
        TriggerReminder t;
        t.placeName = QString::fromUtf8(name);
        t.latitude = lat;
        t.longitude = lon;
        return t;
    };
    const auto kept = PlacePickerModel::offerable(
        {trigger("Дом", 55.7, 37.6), trigger("Без долготы", 55.7, std::nullopt),
         trigger("Без широты", std::nullopt, 37.6), trigger("Вне мира", 91, 37.6), trigger("Запад", 10, -180)});
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].placeName, QStringLiteral("Дом"));
    EXPECT_EQ(kept[1].placeName, QStringLiteral("Запад"));
}

TEST_F(PlacePickerTest, SavingNamesAndHandsOver) {
    // With no geocoder the camera stop below starts no look-up, so the blank name is still blank
    // when it is saved.
    auto model = picker(true, nullptr);
    EXPECT_FALSE(model->canSave());
    // save() checks for itself that a position is known, so calling it too early is refused even
    // if canSave() was not consulted.
    EXPECT_FALSE(model->save());
    model->cameraStopped({55.75, 37.61});
    EXPECT_TRUE(model->canSave());
    model->setName(QStringLiteral(" \t "));
    model->setRadius(300);
    model->setEvent(TriggerEvent::leave);
    const auto saved = model->save();
    ASSERT_TRUE(saved);
    ASSERT_EQ(picked.size(), 1u);
    // A name of nothing but whitespace counts as missing and is replaced by the default one.
    EXPECT_EQ(picked[0].placeName, QStringLiteral("Место"));
    EXPECT_EQ(picked[0].event, TriggerEvent::leave);
    EXPECT_EQ(picked[0].radius, 300);
    EXPECT_EQ(picked[0].latitude, 55.75);
    // Gives a write the chance to reach the store, had saving started one; checked at once, the
    // empty list would prove little.
    settle();
    EXPECT_TRUE(store_->recentPlaces(8).empty());  // handed over, nothing written
    EXPECT_EQ(PlacePickerModel::radiusLabel(1000), QStringLiteral("1 км"));
    // Kilometres are whole numbers with the rest dropped: 2500 m reads as 2, not 2.5 or 3.
    EXPECT_EQ(PlacePickerModel::radiusLabel(2500), QStringLiteral("2 км"));
    EXPECT_EQ(PlacePickerModel::radiusLabel(150), QStringLiteral("150 м"));
}

// One request is followed by three deliveries. The first moves the map, the second repeats the
// same coordinate and does nothing, and the third differs by 0.01 degrees and moves it again, so
// the count goes 1, 1, 2.
TEST_F(PlacePickerTest, CurrentPositionMovesTheMapOnceForEachNewPosition) {
    auto model = picker(false, nullptr);
    int moves = 0;
    QObject::connect(model.get(), &PlacePickerModel::cameraRequested, [&] { ++moves; });
    model->useCurrent();
    EXPECT_EQ(position.requests, 1);
    position.deliver({59.93, 30.31});
    position.deliver({59.93, 30.31});
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(model->coordinate(), (Coordinate{59.93, 30.31}));
    position.deliver({59.94, 30.31});
    EXPECT_EQ(moves, 2);
}

// The picker as painted in both schemes, with the places found for a search listed: its texts read (4.5:1), its
// fields, buttons and radius choice stand out (3:1).
TEST_F(PlacePickerTest, ThePickerReadsInBothSchemes) {
    server.searches[QStringLiteral("Кафе")] = places(3, QStringLiteral("Кафе"));
    testsupport::inBothSchemes([&] {
        PlacePickerSheet sheet(picker(true, &geocoder).release());  // the sheet owns its model
        sheet.show();
        settle();
        testsupport::expectNothingFaint(&sheet);
        sheet.searchField()->setText(QStringLiteral("Кафе"));
        sheet.model()->setQuery(QStringLiteral("Кафе"));
        // Called directly because the manual clock stands still in this test, so the typing delay
        // would not run out.
        sheet.model()->search();
        ASSERT_TRUE(idle(*sheet.model()));
        // Without places in the list the second contrast check would look at much the same picture
        // as the first and miss the rows.
        ASSERT_FALSE(sheet.model()->results().empty());
        settle();
        SCOPED_TRACE("places found");
        testsupport::expectNothingFaint(&sheet);
    });
}

// Goes from pixel to coordinate and back at whole and fractional zooms, corners included. A
// mistake made the same way in both directions would cancel out, so the centre is also checked on
// its own: it must land at half the width, 240.
TEST(MapViewModel, CoordinateAndPixelRoundTrip) {
    const QSizeF size(480, 280);
    for (double zoom : {3.0, 10.5, 17.0}) {
        MapViewModel view({55.7558, 37.6173}, zoom);
        for (const QPointF pixel : {QPointF(0, 0), QPointF(240, 140), QPointF(479, 279), QPointF(13.5, 200.25)}) {
            const QPointF back = view.pixelOf(view.coordinateAt(pixel, size), size);
            EXPECT_NEAR(back.x(), pixel.x(), 1e-6) << zoom;
            EXPECT_NEAR(back.y(), pixel.y(), 1e-6) << zoom;
        }
        EXPECT_NEAR(view.pixelOf(view.centre(), size).x(), 240, 1e-9);
    }
}

// The ground moves with the pointer: what lay at (100, 100) is at (150, 80) after a pan by (50,
// -20). Zooming about a point must leave the coordinate under that point where it was.
TEST(MapViewModel, PanFollowsThePointerAndZoomKeepsTheAnchor) {
    const QSizeF size(400, 300);
    MapViewModel view({0, 0}, 4);
    const Coordinate before = view.coordinateAt({100, 100}, size);
    view.pan({50, -20});
    const QPointF moved = view.pixelOf(before, size);
    EXPECT_NEAR(moved.x(), 150, 1e-6);
    EXPECT_NEAR(moved.y(), 80, 1e-6);
    // Taken after the pan, since the coordinate under this pixel has changed with it.
    const Coordinate anchor = view.coordinateAt({300, 50}, size);
    view.zoomAbout(1.5, {300, 50}, size);
    const QPointF still = view.pixelOf(anchor, size);
    EXPECT_NEAR(still.x(), 300, 1e-6);
    EXPECT_NEAR(still.y(), 50, 1e-6);
    // 800 m across the shorter side.
    view.showRegion({55.75, 37.62}, 800, size);
    // 300 is the shorter side in pixels, so the scale comes to about 2.67 m per pixel.
    EXPECT_NEAR(view.metresPerPixel() * 300, 800, 1e-6);
}

// A suite of its own, because gtest does not let TEST and TEST_F share one suite name and the
// label test needs the fixture's choose().
class MapScaleTest : public testsupport::LanguageFixture {};

// The unit changes at 1000 m: 500 stays in metres and 1000 becomes 1 km. The language is switched
// between two calls with the same distance, so a label kept from the first would show.
TEST_F(MapScaleTest, LabelUnitsFollowTheChosenLanguage) {
    struct Case {
        double metres;
        const char* ru;
        const char* en;
    };
    for (const Case& c : {Case{50, "50 м", "50 m"}, Case{500, "500 м", "500 m"}, Case{1000, "1 км", "1 km"},
                          Case{20000, "20 км", "20 km"}}) {
        choose(AppLanguage::ru);
        EXPECT_EQ(MapViewModel::scaleLabel(c.metres), QString::fromUtf8(c.ru));
        choose(AppLanguage::en);
        EXPECT_EQ(MapViewModel::scaleLabel(c.metres), QString::fromUtf8(c.en));
    }
}

// Scale lengths follow the 1, 2, 5 series. The widest step in it is from 2 to 5, a factor of 2.5,
// so the longest length that fits is more than target / 2.5. For a target of 450 m, 200 passes
// (500 > 450) and 100 fails (250).
TEST(MapViewModel, ScaleIsARoundDistanceThatFits) {
    MapViewModel view({0, 0}, 10);
    for (double pixels : {20.0, 96.0, 300.0}) {
        const double target = view.metresPerPixel() * pixels;
        const double metres = view.scaleMetres(pixels);
        EXPECT_LE(metres, target) << pixels;
        EXPECT_GT(metres * 2.5, target) << pixels;
        // Strips the power of ten to leave the leading digit: 200 has a floored logarithm of 2,
        // and 200 / 100 gives 2.
        const double lead = metres / std::pow(10, std::floor(std::log10(metres)));
        EXPECT_TRUE(std::abs(lead - 1) < 1e-9 || std::abs(lead - 2) < 1e-9 || std::abs(lead - 5) < 1e-9) << metres;
    }
}

// One flat colour, stored without loss by PNG, so a single pixel is enough to recognise the tile
// and can be compared exactly.
QByteArray pngTile(QColor colour) {
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// make() reports an unusable address by returning null. No tile is asked for here, so nothing has
// to answer at these addresses.
TEST(MapTiles, AddressNeedsAnHttpSchemeAndTheThreeFields) {
    struct Case {
        const char* address;
        bool made;
    };
    for (const Case& c :
         {Case{"https://tiles.example/{z}/{x}/{y}.png", true}, Case{"http://127.0.0.1:9/t/{z}/{x}/{y}", true},
          Case{"", false}, Case{"https://tiles.example/{z}/{x}.png", false}, Case{"file:///tmp/{z}/{x}/{y}.png", false},
          Case{"ftp://h/{z}/{x}/{y}", false}}) {
        EXPECT_EQ(MapTiles::make(QString::fromUtf8(c.address)) != nullptr, c.made) << c.address;
    }
}

// tile() returns a null image for a tile not in memory and starts fetching it, and tileArrived
// tells when to ask again. Zoom 3 has 8 columns and 8 rows: columns wrap round the world, so -1
// means 7 and 9 means 1, while rows 8 and -1 do not exist.
TEST(MapTiles, FetchedOnceKeptInMemoryAndUndecodableAnswersLeftOut) {
    FakeGeocoderServer server;
    server.files[QStringLiteral("/t/3/1/2.png")] = pngTile(QColor(10, 200, 30));
    server.files[QStringLiteral("/t/3/7/2.png")] = "<html>not a picture</html>";
    auto tiles = MapTiles::make(QStringLiteral("http://127.0.0.1:%1/t/{z}/{x}/{y}.png").arg(server.base().port()));
    ASSERT_TRUE(tiles);
    int arrived = 0;
    QObject::connect(tiles.get(), &MapTiles::tileArrived, [&] { ++arrived; });

    EXPECT_TRUE(tiles->tile(3, 1, 2).isNull());   // asked for
    EXPECT_TRUE(tiles->tile(3, -1, 2).isNull());  // wraps to x = 7
    EXPECT_TRUE(tiles->tile(3, 0, 8).isNull());   // outside the world: never asked
    EXPECT_TRUE(tiles->tile(3, 0, -1).isNull());
    ASSERT_TRUE(waitUntil([&] { return arrived == 1 && server.requests.size() == 2; }));
    // Two requests logged does not mean two answers handled; this leaves time for the undecodable
    // one, which must not raise the count.
    settle();
    EXPECT_EQ(arrived, 1);
    const QImage tile = tiles->tile(3, 9, 2);  // 9 wraps to 1
    ASSERT_FALSE(tile.isNull());
    EXPECT_EQ(tile.pixelColor(100, 100), QColor(10, 200, 30));
    // Asked for a second time on purpose: the request list below shows that a failed tile is not
    // fetched again by this.
    EXPECT_TRUE(tiles->tile(3, 7, 2).isNull());
    settle();
    // Each asked once; tiles are fetched side by side, so they reach the server in either order.
    QStringList asked = server.requests;
    asked.sort();
    EXPECT_EQ(asked, (QStringList{QStringLiteral("/t/3/1/2.png"), QStringLiteral("/t/3/7/2.png")}));
}

// Tiles come through the program's one HTTP client: a redirect is never followed (the tile is left out), and an
// answer past a tile's bound is refused, as every other request of the program.
TEST(MapTiles, ATileThatRedirectsOrPassesItsBoundIsLeftOut) {
    FakeGeocoderServer server;
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.base().port());
    server.files[QStringLiteral("/t/3/5/2.png")] = pngTile(QColor(10, 200, 30));
    // The target is a good picture, so a redirect that was followed would show up both as an
    // arrived tile and in the request log.
    server.redirects[QStringLiteral("/t/3/1/2.png")] = (base + QStringLiteral("/t/3/5/2.png")).toUtf8();
    // A valid PNG followed by padding, past the bound by the length of the PNG itself. What is
    // refused here is thus the size, not a picture that cannot be read.
    server.files[QStringLiteral("/t/3/2/2.png")] = pngTile(QColor(10, 200, 30)) + QByteArray(MapTiles::maxTile, '\0');
    server.files[QStringLiteral("/t/3/3/2.png")] = pngTile(QColor(10, 20, 230));
    auto tiles = MapTiles::make(base + QStringLiteral("/t/{z}/{x}/{y}.png"));
    ASSERT_TRUE(tiles);
    int arrived = 0;
    QObject::connect(tiles.get(), &MapTiles::tileArrived, [&] { ++arrived; });
    EXPECT_TRUE(tiles->tile(3, 1, 2).isNull());
    EXPECT_TRUE(tiles->tile(3, 2, 2).isNull());
    EXPECT_TRUE(tiles->tile(3, 3, 2).isNull());
    // The last one asked arrives; the others are done by then or never will be.
    ASSERT_TRUE(waitUntil([&] { return !tiles->tile(3, 3, 2).isNull(); }));
    // Tiles load side by side, so the good one may arrive before the other two requests have
    // reached the server.
    ASSERT_TRUE(waitUntil([&] { return server.requests.size() >= 3; }));
    settle();
    EXPECT_EQ(arrived, 1);
    EXPECT_TRUE(tiles->tile(3, 1, 2).isNull());
    EXPECT_TRUE(tiles->tile(3, 2, 2).isNull());
    EXPECT_FALSE(server.requests.contains(QStringLiteral("/t/3/5/2.png")));
}

// At zoom 2 the world is 4 by 4 tiles, and 0, 0 is the corner where the middle four meet, so this
// small canvas needs those four. Serving all sixteen keeps the test independent of which ones the
// canvas asks for beyond them.
TEST(MapTiles, CanvasDrawsArrivedTilesUnderTheGrid) {
    FakeGeocoderServer server;
    for (int x = 0; x < 4; ++x) {
        for (int y = 0; y < 4; ++y)
            server.files[QStringLiteral("/t/2/%1/%2.png").arg(x).arg(y)] = pngTile(QColor(200, 20, 20));
    }
    auto tiles = MapTiles::make(QStringLiteral("http://127.0.0.1:%1/t/{z}/{x}/{y}.png").arg(server.base().port()));
    MapCanvas canvas;
    canvas.resize(300, 280);
    canvas.view().setCentre({0, 0});
    canvas.view().setZoom(2);
    // The canvas is given a plain pointer; the tiles are declared before it and so are destroyed
    // after it.
    canvas.setTiles(tiles.get());
    int arrived = 0;
    QObject::connect(tiles.get(), &MapTiles::tileArrived, [&] { ++arrived; });
    // The picture is thrown away: painting is what makes the canvas ask for its tiles.
    canvas.grab();
    ASSERT_TRUE(waitUntil([&] { return arrived >= 4; }));
    settle();
    const QImage shot = canvas.grab().toImage();
    const QColor seen = shot.pixelColor(40, 60);
    // Wide limits around the tile's 200 and 20, since the canvas draws its grid over the tiles and
    // may tint them.
    EXPECT_GT(seen.red(), 150) << seen.name().toStdString();
    EXPECT_LT(seen.green(), 80) << seen.name().toStdString();
}

// The ring around the pin shows the radius at the map's scale: its edge in the accent colour at that distance
// from the centre, the map's own ground a little outside it.
TEST(MapCanvasRing, TheRadiusShowsAsARingAtTheMapsScale) {
    for (const double metres : {100.0, 150.0}) {
        SCOPED_TRACE(metres);
        MapCanvas canvas;
        canvas.resize(400, 280);
        canvas.view().setCentre({55.7558, 37.6173});
        canvas.view().setZoom(15);
        // Taken before the radius is set, as the reference for what the ground looks like without
        // a ring.
        const QImage empty = canvas.grab().toImage();
        canvas.setRadius(metres);
        const QImage shot = canvas.grab().toImage();
        const double ring = metres / canvas.view().metresPerPixel();
        const QPointF centre(200, 140);
        const QColor accent = Palette::accent();
        // Four points on the ring, away from the pin above the centre.
        for (const QPointF direction : {QPointF(1, 0), QPointF(-1, 0), QPointF(0, 1), QPointF(0.7071, 0.7071)}) {
            // Each direction has length 1 (0.7071 is about 1/√2), so multiplying by the ring's
            // radius in pixels lands on the edge in the diagonal case too.
            const QPoint edge = (centre + direction * ring).toPoint();
            const QColor seen = shot.pixelColor(edge);
            EXPECT_LT(std::abs(seen.blue() - accent.blue()) + std::abs(seen.red() - accent.red()), 60)
                << seen.name().toStdString() << " at " << edge.x() << "," << edge.y();
            const QPoint outside = (centre + direction * (ring + 6)).toPoint();
            // Compared exactly: six pixels beyond the edge, the ring must not have changed
            // anything.
            EXPECT_EQ(shot.pixelColor(outside), empty.pixelColor(outside));
        }
    }
}

}  // namespace
}  // namespace tavlin
