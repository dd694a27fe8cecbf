#include "platform/configuration.h"
#include "platform/unused_files.h"
#include "platform/xdg_sandbox.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>

namespace tavlin {
namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(Configuration, BuiltInDefaultsCoverTheGroupAndVersionKeys) {
    const Configuration configuration;
    EXPECT_TRUE(configuration.text(QStringLiteral("TavlinAppGroup")).has_value());
    EXPECT_EQ(configuration.text(QStringLiteral("CFBundleShortVersionString")), QStringLiteral(VELMORA_TEST_VERSION));
    // The build stamp is twelve digits, yyyyMMddHHmm.
    const auto stamp = configuration.text(QStringLiteral("CFBundleVersion"));
    ASSERT_TRUE(stamp.has_value());
    EXPECT_EQ(stamp->size(), 12);
    EXPECT_FALSE(configuration.value(QStringLiteral("VelmoraUpdatePublicKey")).isValid());
}

TEST(Configuration, FileOverridesDefaultsAndKeepsValueTypes) {
    testsupport::XdgSandbox sandbox;
    const QString path = sandbox.root() + QStringLiteral("/velmora.conf");
    writeFile(path,
              "TavlinAppGroup = \"  group.test \"\n"
              "TavlinPaid = yes\n"
              "TavlinAppleSignIn = @Variant(\\0\\0\\0\\x1\\x1)\n"
              "TavlinGoogleClientID = a, b\n"
              "[Section]\nTavlinServerURL = https://ignored.invalid\n");
    const Configuration configuration = Configuration::fromFile(path);
    EXPECT_EQ(configuration.text(QStringLiteral("TavlinAppGroup")), QStringLiteral("  group.test "));
    EXPECT_EQ(configuration.text(QStringLiteral("TavlinPaid")), QStringLiteral("yes"));
    // A Boolean and a list are not text.
    EXPECT_EQ(configuration.value(QStringLiteral("TavlinAppleSignIn")).typeId(), QMetaType::Bool);
    EXPECT_FALSE(configuration.text(QStringLiteral("TavlinAppleSignIn")).has_value());
    EXPECT_FALSE(configuration.text(QStringLiteral("TavlinGoogleClientID")).has_value());
    // Keys inside sections are not property-list keys.
    EXPECT_EQ(configuration.value(QStringLiteral("TavlinServerURL")),
              Configuration().value(QStringLiteral("TavlinServerURL")));
    // Untouched keys keep their defaults.
    EXPECT_EQ(configuration.value(QStringLiteral("CFBundleVersion")),
              Configuration().value(QStringLiteral("CFBundleVersion")));
}

// A value that reads as nothing (a typed value of a type this program does not know, or an explicit invalid one)
// is no value: the key keeps its default instead of losing it.
TEST(Configuration, AValueThatReadsAsNothingKeepsTheDefault) {
    testsupport::XdgSandbox sandbox;
    const QString path = sandbox.root() + QStringLiteral("/velmora.conf");
    writeFile(path,
              "TavlinAppleSignIn = @Variant(\\0\\0\\0\\xa0\\x1\\x1)\n"
              "TavlinPaid = @Invalid()\n"
              "TavlinServerURL = https://tavlin.example\n");
    const Configuration configuration = Configuration::fromFile(path);
    for (const char* key : {"TavlinAppleSignIn", "TavlinPaid"}) {
        EXPECT_TRUE(configuration.value(QLatin1String(key)).isValid()) << key;
        EXPECT_EQ(configuration.value(QLatin1String(key)), Configuration().value(QLatin1String(key))) << key;
    }
    EXPECT_EQ(configuration.text(QStringLiteral("TavlinServerURL")), QStringLiteral("https://tavlin.example"));
}

// A typed value is decoded only when it is one Boolean or number: any other payload ("@Variant" or "@DateTime") is
// no value, however it is written, and nothing its lengths ask for is allocated.
TEST(Configuration, ATypedValueIsReadOnlyWhenItIsABooleanOrANumber) {
    testsupport::XdgSandbox sandbox;
    const QString path = sandbox.root() + QStringLiteral("/velmora.conf");
    const QVariant byDefault = Configuration().value(QStringLiteral("TavlinPaid"));
    ASSERT_TRUE(byDefault.isValid());
    struct Case {
        QByteArray value;  // as written in the file
        QVariant read;     // invalid: the key keeps its default
    };
    const std::vector<Case> cases{
        {"@Variant(\\0\\0\\0\\x2\\xff\\xff\\xff\\xfe)", int(-2)},
        {"@Variant(\\0\\0\\0\\x3\\xff\\xff\\xff\\xfe)", uint(4294967294u)},
        {"@Variant(\\0\\0\\0\\x4\\0\\0\\0\\x1\\0\\0\\0\\0)", qlonglong(4294967296)},
        {"@Variant(\\0\\0\\0\\x5\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff)", qulonglong(18446744073709551615u)},
        {"@Variant(\\0\\0\\0\\x6@\\t!\\xfbTD-\\x18)", 3.141592653589793},
        {"@DateTime(\\0\\0\\0\\x2\\0\\0\\0\\0\\x7)", int(7)},
        {"\\x40Variant(\\0\\0\\0\\x1\\x1)", true},
        // A list, a text and a byte array whose lengths ask for gigabytes.
        {"@Variant(\\0\\0\\0\\x9\\x7f\\xff\\xff\\xff)", {}},
        {"@Variant(\\0\\0\\0\\xa\\x7f\\xff\\xff\\xfe)", {}},
        {"@Variant(\\0\\0\\0\\xc\\x7f\\xff\\xff\\xff)", {}},
        {"@DateTime(\\0\\0\\0\\x9\\0\\x7f\\xff\\xff\\xff)", {}},
        // The "@" written as an escape: hexadecimal, octal, and a long code whose low sixteen bits are "@".
        {"\\x40Variant(\\0\\0\\0\\x9\\x7f\\xff\\xff\\xff)", {}},
        {"\\100Variant(\\0\\0\\0\\x9\\x7f\\xff\\xff\\xff)", {}},
        {"\\x10040Variant(\\0\\0\\0\\x9\\x7f\\xff\\xff\\xff)", {}},
        // A Boolean cut short is no Boolean.
        {"@Variant(\\0\\0\\0\\x1)", {}},
        // In a list the item is no value.
        {"a, @Variant(\\0\\0\\0\\x9\\x7f\\xff\\xff\\xff)", QVariantList{QStringLiteral("a"), QVariant()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        writeFile(path, "TavlinPaid = " + c.value + "\n");
        const QVariant value = Configuration::fromFile(path).value(QStringLiteral("TavlinPaid"));
        const QVariant expected = c.read.isValid() ? c.read : byDefault;
        EXPECT_EQ(value.typeId(), expected.typeId());
        EXPECT_EQ(value, expected);
    }

    // The file fuzzing found: a typed value asking for 25 GB ended the program at start. Nothing in it is a value.
    writeFile(path, QByteArray("TaTavlinPaiyes\n"
                               "\001\000= @Variant(\\\001\000\000\0001\2720\\ \\x1\\x1)\n"
                               "Tavls\n"
                               "Ta= @Variant(\\0\\ \000A \\x1\\x1)\n"
                               "TaClientectiod\n",
                               95));
    EXPECT_EQ(Configuration::fromFile(path).values(), Configuration::builtInDefaults());
}

TEST(Configuration, AGroupThatIsNoValidNameIsRefusedAndTheDefaultStoreUsed) {
    testsupport::XdgSandbox sandbox;
    const QString path = sandbox.root() + QStringLiteral("/velmora.conf");
    const QVariant builtIn = Configuration().value(QStringLiteral("TavlinAppGroup"));
    struct Case {
        QByteArray line;  // as written in the file
        bool refused;
        const char* shown;  // how the refusal quotes the value
    };
    const std::vector<Case> cases{
        {"TavlinAppGroup = group.velmora.test", false, ""},
        {"TavlinAppGroup = \"\tgroup.other-name_2 \"", false, ""},
        {"TavlinAppGroup = group/other", true, "\"group/other\""},
        {"TavlinAppGroup = ..", true, "\"..\""},
        {"TavlinAppGroup = group..velmora", true, "\"group..velmora\""},
        {"TavlinAppGroup = .hidden", true, "\".hidden\""},
        {"TavlinAppGroup = \"$(TEAM).group\"", true, "\"$(TEAM).group\""},
        {"TavlinAppGroup = grüppe", true, "\"grüppe\""},
        {"TavlinAppGroup = \"group\\nvelmora\"", true, "\"group\\u000avelmora\""},
        {"TavlinAppGroup = \"\x1b]0;hi\x07\"", true, "\"\\u001b]0;hi\\u0007\""},
        {"TavlinAppGroup =", true, "\"\""},
        {"TavlinAppGroup = a, b", true, "(a value that is not text)"},
        {"TavlinAppGroup = " + QByteArray(256, 'g'), true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        writeFile(path, c.line + "\n");
        QStringList console;
        const Configuration configuration =
            Configuration::fromFile(path, [&](const QString& line) { console << line; });
        if (!c.refused) {
            EXPECT_TRUE(console.isEmpty());
            EXPECT_NE(configuration.value(QStringLiteral("TavlinAppGroup")), builtIn);
            continue;
        }
        // The default group stays in force, so the default store opens; the cause goes to the console.
        EXPECT_EQ(configuration.value(QStringLiteral("TavlinAppGroup")), builtIn);
        ASSERT_EQ(console.size(), 1);
        EXPECT_TRUE(console[0].startsWith(QStringLiteral("Tavlin error: TavlinAppGroup "))) << console[0].toStdString();
        EXPECT_TRUE(console[0].contains(path));
        if (c.shown) {
            EXPECT_TRUE(console[0].contains(QString::fromUtf8(c.shown))) << console[0].toStdString();
        }
        for (QChar character : console[0]) EXPECT_TRUE(character.isPrint()) << console[0].toStdString();
    }
}

// velmora.conf holds a handful of keys: one above its size limit is not read at all (a huge file would be read
// whole at every start and every command), and that is told; one of just the limit is read.
TEST(Configuration, AFileAboveTheSizeLimitIsNotReadAndIsTold) {
    const QByteArray key = "TavlinServerURL = https://tavlin.example\n";
    for (const qint64 size : {Configuration::sizeLimit, Configuration::sizeLimit + 1, qint64(64) << 20}) {
        SCOPED_TRACE(size);
        UnusedFiles::clear();
        testsupport::XdgSandbox sandbox;
        const QString path = sandbox.root() + QStringLiteral("/velmora.conf");
        // The key first, then comment lines up to the size.
        QByteArray bytes = key;
        while (bytes.size() < size) bytes += QByteArray(std::min<qint64>(99, size - bytes.size() - 1), ';') + '\n';
        bytes.truncate(size);
        writeFile(path, bytes);
        const bool read = size <= Configuration::sizeLimit;
        const Configuration configuration = Configuration::fromFile(path);
        EXPECT_EQ(configuration.text(QStringLiteral("TavlinServerURL")) == QStringLiteral("https://tavlin.example"),
                  read);
        const QList<UnusedFiles::Entry> told = UnusedFiles::all();
        if (read) {
            EXPECT_TRUE(told.isEmpty());
        } else {
            EXPECT_EQ(told, (QList<UnusedFiles::Entry>{{path, UnusedFiles::Entry::Kind::tooLarge}}));
        }
    }
    UnusedFiles::clear();
}

TEST(Configuration, MissingFileGivesDefaults) {
    testsupport::XdgSandbox sandbox;
    EXPECT_EQ(Configuration::fromFile(sandbox.root() + QStringLiteral("/absent.conf")).values(),
              Configuration::builtInDefaults());
}

TEST(Configuration, PathComesFromTheArgumentsOrTheDataHome) {
    testsupport::XdgSandbox sandbox;
    EXPECT_EQ(
        Configuration::path({QStringLiteral("velmora"), QStringLiteral("--config"), QStringLiteral("/tmp/a.conf")}),
        QStringLiteral("/tmp/a.conf"));
    EXPECT_EQ(Configuration::path({QStringLiteral("velmora"), QStringLiteral("--config=/tmp/b.conf")}),
              QStringLiteral("/tmp/b.conf"));
    EXPECT_EQ(Configuration::path({QStringLiteral("velmora")}),
              sandbox.dataHome() + QStringLiteral("/velmora/velmora.conf"));
}

}  // namespace
}  // namespace tavlin
