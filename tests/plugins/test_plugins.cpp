#include "core/logging/logger.h"
#include "core/plugins/plugin_loader.h"
#include "log_capture.h"
#include "test_helpers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

QString casePath(const QString &name)
{
    return QStringLiteral(PLUGIN_CASES_DIR) + u'/' + name;
}

QString moduleFile(const QString &caseName, const QString &module)
{
    return casePath(caseName) + u'/' + module + pluginModuleSuffix();
}

} // namespace

class TestPlugins : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LogCapture> m_log;
    QWidget *m_window = nullptr;

    QStringList loadCalls() const { return m_window->property("loadCalls").toStringList(); }

    void expectLines(const QList<LogCapture::Entry> &expected)
    {
        const QList<LogCapture::Entry> lines = m_log->entries();
        QCOMPARE(lines.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QCOMPARE(lines.at(i).text, expected.at(i).text);
            QCOMPARE(lines.at(i).level, expected.at(i).level);
        }
    }

    QStringList loadedNames() const
    {
        QStringList names;
        for (const PluginBase *plugin : plugins) {
            names.append(plugin->name);
            if (plugin->mainWindow != m_window)
                names.append(u"<wrong main window>"_s);
        }
        return names;
    }

private Q_SLOTS:
    void initTestCase() { m_log = std::make_unique<LogCapture>(); }

    void init()
    {
        m_log->clear();
        plugins.clear(); // the objects stay alive, as in the program
        m_window = new QWidget;
    }

    void cleanup()
    {
        delete m_window;
        m_window = nullptr;
    }

    // No folder: exactly one error line, and nothing loaded.
    void missingFolderLogsOneError()
    {
        QTemporaryDir dir;
        loadPlugins(m_window, dir.path() + u"/plugins"_s);
        const QList<LogCapture::Entry> lines = m_log->entries();
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().level, spdlog::level::err);
        QVERIFY2(lines.first().text.startsWith(u"Error loading plugins: "_s), qPrintable(lines.first().text));
        QVERIFY(plugins.isEmpty());
    }

    // A plugins path that is there but cannot be listed is an error.
    void unlistableFolderLogsOneError()
    {
        QTemporaryDir dir;
        const QString notAFolder = dir.filePath(u"plugins"_s);
        QVERIFY(writeFile(notAFolder, {}));
        loadPlugins(m_window, notAFolder);
        const QList<LogCapture::Entry> lines = m_log->entries();
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().level, spdlog::level::err);
        QVERIFY2(lines.first().text.startsWith(u"Error loading plugins: "_s), qPrintable(lines.first().text));
        QVERIFY(plugins.isEmpty());
    }

    void otherFilesAreSkippedSilently()
    {
        QTemporaryDir dir;
        const QString suffix = pluginModuleSuffix();
        QVERIFY(QFile::copy(moduleFile(u"order"_s, u"order"_s), dir.filePath(u"order"_s + suffix.toUpper())));
        QVERIFY(QFile::copy(moduleFile(u"order"_s, u"order"_s), dir.filePath(u"order"_s + suffix + u".bak"_s)));
        QFile notes(dir.filePath(u"notes.txt"_s));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.close();
        QVERIFY(QDir(dir.path()).mkdir(u"folder"_s));

        loadPlugins(m_window, dir.path());
        expectLines({});
        QVERIFY(plugins.isEmpty());
        QVERIFY(loadCalls().isEmpty());
    }

    void classesLoadInNameOrder()
    {
        loadPlugins(m_window, casePath(u"order"_s));
        expectLines(
            {{spdlog::level::info, u"Loaded plugin: A plugin"_s}, {spdlog::level::info, u"Loaded plugin: Z plugin"_s}});
        QCOMPARE(loadCalls(), QStringList({u"A plugin"_s, u"Z plugin"_s}));
        QCOMPARE(loadedNames(), QStringList({u"A plugin"_s, u"Z plugin"_s}));
    }

    void defaultsFromTheBase()
    {
        loadPlugins(m_window, casePath(u"defaults"_s));
        expectLines({{spdlog::level::info, u"Loaded plugin: PluginBase"_s}});
        QCOMPARE(plugins.size(), 1);
        const PluginBase *plugin = plugins.first();
        QCOMPARE(plugin->name, u"PluginBase"_s);
        QCOMPARE(plugin->version, u"1.0.0"_s);
        QCOMPARE(plugin->author, u"Author"_s);
        QCOMPARE(plugin->icon, u":/plugins/example.png"_s);
        QCOMPARE(plugin->description, u"PluginBaseDescription"_s);
        QCOMPARE(plugin->mainWindow, m_window);
    }

    void failingClassesDoNotStopTheModule()
    {
        loadPlugins(m_window, casePath(u"failing"_s));
        expectLines({{spdlog::level::err, u"Error loading plugin AMakesNothing: the factory made no object"_s},
                     {spdlog::level::err, u"Error loading plugin AThrowsInConstructor: constructor refused"_s},
                     {spdlog::level::err, u"Error loading plugin BThrowsInLoad: load refused"_s},
                     {spdlog::level::info, u"Loaded plugin: Good"_s}});
        QCOMPARE(loadCalls(), QStringList({u"Failing"_s, u"Good"_s}));
        QCOMPARE(loadedNames(), QStringList({u"Good"_s}));
    }

    void badModuleEndsLoading_data()
    {
        QTest::addColumn<QString>("badKind");
        QTest::addColumn<bool>("listedFirst");
        QTest::newRow("not a library, listed first") << u"garbage"_s << true;
        QTest::newRow("not a library, listed last") << u"garbage"_s << false;
        QTest::newRow("no class list, listed first") << u"no_entry"_s << true;
        QTest::newRow("no class list, listed last") << u"no_entry"_s << false;
    }

    // The folder's listing order is the file system's: try fresh folders until the
    // bad module lands where the row wants it. Its name sorts the other way, so a
    // sorted listing would fail the row.
    void badModuleEndsLoading()
    {
        QFETCH(QString, badKind);
        QFETCH(bool, listedFirst);
        const QString suffix = pluginModuleSuffix();
        QTemporaryDir root;
        QString folder;
        QStringList listing;
        for (int attempt = 0; attempt < 60 && folder.isEmpty(); ++attempt) {
            const QString candidate = root.filePath(QString::number(attempt));
            QVERIFY(QDir().mkpath(candidate));
            const QString badName = (listedFirst ? u"z_bad_"_s : u"a_bad_"_s) + QString::number(attempt) + suffix;
            auto writeBad = [&] {
                const QString target = candidate + u'/' + badName;
                if (badKind == u"no_entry"_s)
                    return QFile::copy(moduleFile(u"no_entry"_s, u"no_entry"_s), target);
                QFile file(target);
                return file.open(QIODevice::WriteOnly) && file.write("not a shared library\n") > 0;
            };
            // Alternate creation order too, for file systems that list in creation order.
            if (attempt % 2 == 0)
                QVERIFY(writeBad());
            for (const QString &good : {u"good_one"_s, u"good_two"_s})
                QVERIFY(QFile::copy(moduleFile(u"modules"_s, good), candidate + u'/' + good + suffix));
            if (attempt % 2 == 1)
                QVERIFY(writeBad());

            QStringList names;
            QDirIterator it(candidate, QDir::Files | QDir::NoDotAndDotDot);
            while (it.hasNext())
                names.append(it.next().section(u'/', -1));
            QCOMPARE(names.size(), 3);
            if (names.indexOf(badName) == (listedFirst ? 0 : 2)) {
                folder = candidate;
                listing = names;
            }
        }
        if (folder.isEmpty())
            QSKIP("the file system never listed the module in the wanted place");

        loadPlugins(m_window, folder);
        QStringList expectedLoads;
        for (const QString &name : listing) {
            if (name.startsWith(u"good_one"_s))
                expectedLoads.append(u"Good one"_s);
            else if (name.startsWith(u"good_two"_s))
                expectedLoads.append(u"Good two"_s);
            else
                break;
        }
        QCOMPARE(expectedLoads.size(), listedFirst ? 0 : 2);
        QCOMPARE(loadCalls(), expectedLoads);
        QCOMPARE(loadedNames(), expectedLoads);
        const QList<LogCapture::Entry> lines = m_log->entries();
        QCOMPARE(lines.size(), expectedLoads.size() + 1);
        for (qsizetype i = 0; i < expectedLoads.size(); ++i)
            QCOMPARE(lines.at(i).text, u"Loaded plugin: "_s + expectedLoads.at(i));
        const LogCapture::Entry &last = lines.last();
        QCOMPARE(last.level, spdlog::level::err);
        QVERIFY2(last.text.startsWith(u"Error loading plugins: "_s), qPrintable(last.text));
    }
};

QTEST_MAIN(TestPlugins)
#include "test_plugins.moc"
