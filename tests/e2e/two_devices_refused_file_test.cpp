// Two devices and a server that refuses a file: the entry's file waits on its own growing retry, and an edit
// made meanwhile reaches the other device as any edit does, not after that retry.
#include <QFile>
#include <QFileInfo>

#include "e2e/two_devices.h"

namespace tavlin::e2e {
namespace {

constexpr int largestFile = 1024;

class TwoDevicesAndARefusedFile : public TwoDevices {
protected:
    TwoDevicesAndARefusedFile() : TwoDevices({QStringLiteral("--max-file-bytes"), QString::number(largestFile)}) {}

    // Takes a new entry with the file attached as a person does: "Новая запись" of the file menu, the phrase,
    // "Прикрепить файл" and the file chosen in the dialog, then "Сохранить" once the file is in the sheet.
    void addWithFile(Device& device, const QString& phrase, const QString& path) {
        Velmora& velmora = device.velmora;
        ASSERT_TRUE(waitUntil([&] { return velmora.press(QStringLiteral("Новая запись")); })) << seen(velmora);
        ASSERT_TRUE(waitUntil([&] { return velmora.type(QStringLiteral("Что записать?"), phrase); })) << seen(velmora);
        ASSERT_TRUE(waitUntil([&] { return velmora.press(QStringLiteral("Прикрепить файл")); })) << seen(velmora);
        ASSERT_TRUE(waitUntil([&] { return velmora.type(QStringLiteral("fileNameEdit"), path); })) << seen(velmora);
        ASSERT_TRUE(waitUntil([&] { return velmora.press(QStringLiteral("Открыть")); })) << seen(velmora);
        const QString name = QFileInfo(path).fileName();
        ASSERT_TRUE(waitUntil(
            [&] {
                for (const QJsonValue& window : velmora.windows())
                    if (shows(window.toObject(), name)) return true;
                return false;
            },
            programBoundMs))
            << seen(velmora);
        ASSERT_TRUE(waitUntil([&] { return velmora.press(QStringLiteral("saveEntry")); })) << seen(velmora);
    }
};

TEST_F(TwoDevicesAndARefusedFile, AnEditMadeWhileTheFileWaitsReachesTheOtherDeviceAtOnce) {
    // Larger than the server takes: every upload of it is refused with 413.
    const QString path = first_.desktop.root() + QStringLiteral("/отчёт.txt");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(QByteArray(4 * largestFile, 'x')), 4 * largestFile);
    }
    ASSERT_NO_FATAL_FAILURE(addWithFile(first_, QStringLiteral("квартальный отчёт"), path));
    // The entry goes without its file.
    ASSERT_GE(converge(second_, {QStringLiteral("Квартальный отчёт")}, 30000), 0) << first_.velmora.log().toStdString();

    // The file is tried again on a growing retry (5, 10, 20 s): after its fourth refusal the next try is 40 s away.
    const QByteArray upload = "PUT /v1/files/";
    ASSERT_TRUE(waitUntil([&] { return first_.route.requests(upload) >= 4; }, 90000))
        << first_.route.requests(upload) << " uploads\n"
        << first_.velmora.log().toStdString();

    // An edit now goes 1.5 s after it reaches the outbox; 35 s leaves room for a request's 30 s time-out.
    ASSERT_TRUE(first_.add(QStringLiteral("купить хлеб")));
    const qint64 arrived = converge(second_, {QStringLiteral("Купить хлеб")}, 35000);
    measured("an edit made while a refused file waits reaches the other device after", arrived, "ms");
    EXPECT_GE(arrived, 0) << first_.route.requests(upload) << " uploads\n" << first_.velmora.log().toStdString();
    // The file itself is still refused: its attachment still waits in the outbox.
    EXPECT_GE(StoreReader(first_.desktop.databasePath()).waitingChanges().value_or(0), 1);
}

}  // namespace
}  // namespace tavlin::e2e
