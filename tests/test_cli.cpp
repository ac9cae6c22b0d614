// The command-line tool, run as the built executable on real files: its outputs are
// checked with ffprobe, its exit statuses and closing lines as a script sees them,
// and after an interrupt that no encoder and no temporary directory remain.
#include "app_core/encoder/encoder_program.h"
#include "support/test_media.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#ifndef Q_OS_WIN
#include <sys/types.h>
#endif

namespace {

QString cli_path()
{
    return qEnvironmentVariable("VASKEL_TEST_BIN_DIR") + QStringLiteral("/vaskelconverter-cli");
}

struct CliResult {
    int exit_code = -1;
    QString out;
    QString err;

    QStringList err_lines() const { return err.split('\n', Qt::SkipEmptyParts); }
    QString last_line() const { return err_lines().value(err_lines().size() - 1); }
    QString line_before_last() const { return err_lines().value(err_lines().size() - 2); }
};

void write_file(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray read_file(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList entries_of(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

double duration_of(const QJsonObject &probe)
{
    return probe.value("format").toObject().value("duration").toString().toDouble();
}

}  // namespace

class TestCli : public QObject {
    Q_OBJECT

private:
    QTemporaryDir media_;  // inputs shared by every test, made once
    QString clip_, photo_, audio_, long_clip_, big_photo_, broken_clip_;

    // Per test: a work directory for outputs and a fresh TMPDIR for the tool, so that
    // every temporary file it makes is seen, and every encoder it starts can be found
    // by this unique root in its command line; and a settings directory of its own, so
    // that the user's settings file is never read.
    std::unique_ptr<QTemporaryDir> root_;
    QString work_, tmp_, config_;

    QString out_path(const QString &name = QStringLiteral("out.ts")) const
    {
        return work_ + '/' + name;
    }

    void start_cli(QProcess &process, const QStringList &args) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", tmp_);
        env.insert("XDG_CONFIG_HOME", config_);
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(work_);
        process.start(cli_path(), args);
        QVERIFY2(process.waitForStarted(10000), qPrintable(process.errorString()));
        process.closeWriteChannel();
    }

    CliResult run_cli(const QStringList &args) const
    {
        QProcess process;
        start_cli(process, args);
        CliResult result;
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        if (process.exitStatus() == QProcess::NormalExit)
            result.exit_code = process.exitCode();
        return result;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QFileInfo(cli_path()).isExecutable());
        QVERIFY(media_.isValid());
        clip_ = media_.filePath("clip.mp4");
        photo_ = media_.filePath("photo.png");
        audio_ = media_.filePath("tone.wav");
        long_clip_ = media_.filePath("long.mp4");
        big_photo_ = media_.filePath("big.jpg");
        broken_clip_ = media_.filePath("broken.mp4");
        testsupport::make_clip(clip_, 1.0);
        testsupport::make_image(photo_, 320, 200);
        testsupport::make_audio(audio_, 0.6);
        // Long enough to be still encoding at 1080p when the interrupt comes.
        testsupport::make_clip(long_clip_, 20.0, 160, 120, false);
        // Decoding a 24 MP picture takes a noticeable time, so a list of several of them
        // keeps the carousel standardising while the interrupt arrives.
        testsupport::make_image(big_photo_, 6000, 4000);
        write_file(broken_clip_, QByteArray(4096, 'x'));
    }

    void init()
    {
        root_ = std::make_unique<QTemporaryDir>();
        QVERIFY(root_->isValid());
        work_ = root_->filePath("work");
        tmp_ = root_->filePath("tmp");
        config_ = root_->filePath("config");
        QVERIFY(QDir().mkpath(work_));
        QVERIFY(QDir().mkpath(tmp_));
    }

    void version_and_help()
    {
        const CliResult version = run_cli({"--version"});
        QCOMPARE(version.exit_code, 0);
        QCOMPARE(version.out, QStringLiteral("VaskelConverter 2.0.1\n"));

        const CliResult help = run_cli({"--help"});
        QCOMPARE(help.exit_code, 0);
        QVERIFY(help.out.startsWith("VaskelConverter 2.0.1"));
        for (const char *part : {"Uso:", "convert", "carousel", "--image-seconds", "--seconds",
                                 "--audio", "--force", "--verbose", "130"})
            QVERIFY2(help.out.contains(QLatin1String(part)), part);
        QVERIFY(help.err.isEmpty());
    }

    // Every refusal and its reason are in test_cli_options.cpp; here a few as the
    // tool shows them.
    void usage_errors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("problem");
        QTest::newRow("nothing") << QStringList{} << "falta la orden";
        QTest::newRow("output twice, the second one existing")
            << QStringList{"convert", "-o", "out.ts", "-o", "b.ts", "in.png"} << "más de una vez";
        QTest::newRow("seconds out of range")
            << QStringList{"carousel", "--seconds", "3601", "-o", "out.ts", "in.png"}
            << "no '3601'";
        QTest::newRow("setting out of range")
            << QStringList{"convert", "--pmt-pid", "9000", "-o", "out.ts", "in.png"}
            << "--pmt-pid: El PID de la PMT debe ser un número entero de 32 a 8186, no «9000».";
    }

    // A refused command line touches nothing: no output, no temporary directory, and
    // an existing file of the same name as the output stays as it was.
    void usage_errors()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, problem);
        testsupport::make_image(work_ + "/in.png", 64, 64);
        write_file(work_ + "/b.ts", "keep");
        const QStringList before = entries_of(work_);

        const CliResult result = run_cli(args);
        QCOMPARE(result.exit_code, 2);
        QVERIFY(result.out.isEmpty());
        QVERIFY2(result.err.startsWith("vaskelconverter-cli: "), qPrintable(result.err));
        QVERIFY2(result.err.contains(problem), qPrintable(result.err));
        QVERIFY(result.err.contains("Uso: vaskelconverter-cli convert"));
        QVERIFY(result.err.contains("--help"));
        QCOMPARE(entries_of(work_), before);
        QCOMPARE(read_file(work_ + "/b.ts"), QByteArray("keep"));
        QVERIFY(entries_of(tmp_).isEmpty());
    }

    // The stored settings as the window keeps them: listed with the option that changes
    // each for a run; a value edited out of range by hand is listed as written and
    // refused.
    void settings_listing()
    {
        const QString file = config_ + "/VaskelConverter/VaskelConverter.conf";
        const CliResult defaults = run_cli({"settings"});
        QCOMPARE(defaults.exit_code, 0);
        QVERIFY(defaults.err.isEmpty());
        QVERIFY(defaults.out.startsWith(QStringLiteral("Ajustes de emisión (%1):\n").arg(file)));
        QVERIFY(defaults.out.contains("  Nombre del servicio: Service01  [--service-name]\n"));
        QVERIFY(defaults.out.contains("  PID de la PMT: 4096 (0x1000)  [--pmt-pid]\n"));
        QVERIFY(!QFileInfo::exists(file));

        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        {
            QSettings stored(file, QSettings::IniFormat);
            stored.setValue("emision/nombre_servicio", "Canal Señal Ñandú");
            stored.setValue("emision/pid_inicial", "0x200");
            stored.setValue("emision/sonoridad", "r128");
        }
        const CliResult chosen = run_cli({"settings"});
        QCOMPARE(chosen.exit_code, 0);
        QVERIFY(
            chosen.out.contains("  Nombre del servicio: Canal Señal Ñandú  [--service-name]\n"));
        QVERIFY(chosen.out.contains("  Primer PID elemental: 512 (0x0200)  [--start-pid]\n"));
        QVERIFY(chosen.out.contains("  Sonoridad: r128 — EBU R128 (−23 LUFS, −1 dBTP)  "
                                    "[--loudness]\n"));

        QSettings(file, QSettings::IniFormat).setValue("emision/numero_programa", "70000");
        const CliResult refused = run_cli({"settings"});
        QCOMPARE(refused.exit_code, 1);
        QVERIFY(refused.out.contains("  Número de programa: 70000  [--program-number]\n"));
        QCOMPARE(refused.err, QStringLiteral("Error: los ajustes guardados no son válidos: El "
                                             "número de programa debe ser un número entero de 1 "
                                             "a 65535, no «70000».\n"));
    }

    // Settings that are acceptable one by one can still be refused for a run: edited out
    // of range in the file by hand, or clashing with an option. The job then starts
    // nothing: no encoder, no temporary file, no output.
    void refused_settings_start_nothing_data()
    {
        QTest::addColumn<QString>("stored_key");
        QTest::addColumn<QString>("stored_value");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("stored out of range")
            << "emision/numero_programa"
            << "70000" << QStringList{"convert"}
            << "El número de programa debe ser un número entero de 1 a 65535, no «70000».";
        QTest::newRow("option on the stored first PID")
            << "emision/pid_inicial"
            << "0x200" << QStringList{"carousel", "--pmt-pid", "513"}
            << "El PID de la PMT (513) no puede ser el de un flujo elemental: el vídeo usa el "
               "512 y el audio el 513.";
    }

    void refused_settings_start_nothing()
    {
        QFETCH(QString, stored_key);
        QFETCH(QString, stored_value);
        QFETCH(QStringList, args);
        QFETCH(QString, refusal);
        const QString file = config_ + "/VaskelConverter/VaskelConverter.conf";
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        QSettings(file, QSettings::IniFormat).setValue(stored_key, stored_value);

        const QString output = out_path();
        const CliResult result = run_cli(args + QStringList{"-o", output, photo_});
        QCOMPARE(result.exit_code, 1);
        QCOMPARE(result.err,
                 "Error: los ajustes de emisión no son válidos: " + refusal + QLatin1Char('\n'));
        QVERIFY(!QFileInfo::exists(output));
        QVERIFY(entries_of(tmp_).isEmpty());
    }

    // A clip with sound and a photo become one broadcast stream; an existing output is
    // replaced because --force is given. Without a terminal the progress comes as
    // plain lines.
    void convert_clip_and_photo()
    {
        const QString output = out_path();
        write_file(output, "old contents");
        const CliResult result =
            run_cli({"convert", "-o", output, "--image-seconds", "1", "--force", clip_, photo_});
        QVERIFY2(result.exit_code == 0, qPrintable(result.err));
        QCOMPARE(result.line_before_last(), QStringLiteral("--- ÉXITO ---"));
        QCOMPARE(result.last_line(), QStringLiteral("Secuencia completada con éxito."));
        QVERIFY(result.err_lines().contains("Iniciando procesamiento de secuencia mixta..."));
        QVERIFY(result.err_lines().contains("Procesando elemento 2 de 2: photo.png"));
        QVERIFY(result.err_lines().contains("Progreso: 100%"));
        QVERIFY2(result.err_lines()
                     .value(result.err_lines().size() - 3)
                     .startsWith("Verificación del flujo: conforme ("),
                 qPrintable(result.err));
        QVERIFY(!result.err.contains('\r'));
        QVERIFY(!result.err.contains(QChar(0x1b)));
        QVERIFY(result.out.isEmpty());

        const QJsonObject probe = testsupport::probe(output);
        const QJsonArray video = testsupport::streams_of_type(probe, "video");
        const QJsonArray audio = testsupport::streams_of_type(probe, "audio");
        QCOMPARE(video.size(), 1);
        QCOMPARE(audio.size(), 1);
        QCOMPARE(video.at(0).toObject().value("codec_name").toString(), QStringLiteral("h264"));
        QCOMPARE(video.at(0).toObject().value("width").toInt(), 1920);
        QCOMPARE(video.at(0).toObject().value("height").toInt(), 1080);
        QCOMPARE(audio.at(0).toObject().value("codec_name").toString(), QStringLiteral("mp2"));
        QVERIFY2(qAbs(duration_of(probe) - 2.0) < 0.3,
                 qPrintable(QString::number(duration_of(probe))));
        QVERIFY(entries_of(tmp_).isEmpty());
    }

    void carousel_data()
    {
        QTest::addColumn<bool>("with_audio");
        QTest::addColumn<bool>("verbose");
        QTest::addColumn<bool>("silent_track");
        QTest::newRow("looping audio, verbose") << true << true << false;
        QTest::newRow("no audio, quiet") << false << false << false;
        QTest::newRow("no audio, a silent track") << false << false << true;
    }

    // Two photos for one second each, with the short tone looping under them, without
    // sound, or with a silent track in the profile's audio format; the encoder's own
    // lines appear only with --verbose.
    void carousel()
    {
        QFETCH(bool, with_audio);
        QFETCH(bool, verbose);
        QFETCH(bool, silent_track);
        const QString output = out_path();
        QStringList args{"carousel", "--seconds", "1", "-o", output};
        if (with_audio)
            args << "--audio" << audio_;
        if (verbose)
            args << "--verbose";
        if (silent_track)
            args << "--silent-audio";
        args << photo_ << photo_;

        const CliResult result = run_cli(args);
        QVERIFY2(result.exit_code == 0, qPrintable(result.err));
        QCOMPARE(result.line_before_last(), QStringLiteral("--- ÉXITO ---"));
        QCOMPARE(result.last_line(), QStringLiteral("Proceso completado exitosamente."));
        QVERIFY(result.err_lines().contains("Estandarizando imágenes a 1920x1080..."));
        QVERIFY(result.err.contains("\nIniciando: " + vaskel::locate_encoder() + " -y -f concat "));
        QCOMPARE(result.err_lines().contains(
                     "Aviso: No se seleccionó audio. El carrusel se creará sin sonido."),
                 !with_audio);
        QCOMPARE(result.err.contains("Stream mapping:"), verbose);

        const QJsonObject probe = testsupport::probe(output);
        QCOMPARE(testsupport::streams_of_type(probe, "video").size(), 1);
        const QJsonArray audio = testsupport::streams_of_type(probe, "audio");
        QCOMPARE(audio.size(), with_audio || silent_track ? 1 : 0);
        if (silent_track) {
            const QJsonObject track = audio.at(0).toObject();
            QCOMPARE(track.value("codec_name").toString(), QStringLiteral("mp2"));
            QCOMPARE(track.value("sample_rate").toString(), QStringLiteral("48000"));
            QCOMPARE(track.value("channels").toInt(), 2);
            QCOMPARE(track.value("bit_rate").toString(), QStringLiteral("256000"));
        }
        QVERIFY2(qAbs(duration_of(probe) - 2.0) < 0.3,
                 qPrintable(QString::number(duration_of(probe))));
        QVERIFY(entries_of(tmp_).isEmpty());
    }

    void existing_output_is_kept_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("convert") << "convert";
        QTest::newRow("carousel") << "carousel";
    }

    void existing_output_is_kept()
    {
        QFETCH(QString, command);
        const QString output = out_path();
        write_file(output, "precious");
        const CliResult result = run_cli({command, "-o", output, photo_});
        QCOMPARE(result.exit_code, 1);
        QCOMPARE(result.err_lines().size(), 1);
        QVERIFY2(result.err.contains("ya existe") && result.err.contains("--force"),
                 qPrintable(result.err));
        QCOMPARE(read_file(output), QByteArray("precious"));
        QVERIFY(entries_of(tmp_).isEmpty());
    }

    void failing_job_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("before_last");
        QTest::addColumn<QString>("last");
        const QString missing = media_.filePath("missing.mp4");
        const QString missing_photo = media_.filePath("missing.png");
        QTest::newRow("convert, missing input")
            << QStringList{"convert", "-o", "out.ts", clip_, missing} << "--- ERROR ---"
            << "Archivo inválido o inexistente: " + missing;
        QTest::newRow("convert, undecodable video")
            << QStringList{"convert", "-o", "out.ts", broken_clip_} << "--- ERROR ---"
            << "FFmpeg falló al procesar el archivo " + broken_clip_;
        QTest::newRow("carousel, missing image")
            << QStringList{"carousel", "-o", "out.ts", photo_, missing_photo} << "--- ERROR ---"
            << "Error creando lista de imágenes: Archivo inválido o inexistente: " + missing_photo;
        QTest::newRow("carousel, refused audio")
            << QStringList{"carousel", "-o", "out.ts", "--audio", broken_clip_, photo_}
            << "--- ERROR ---"
            << "Proceso abortado por seguridad.";
    }

    // The engine's own message is the last line; nothing is written and the job's
    // temporary files are gone.
    void failing_job()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, before_last);
        QFETCH(QString, last);
        const CliResult result = run_cli(args);
        QCOMPARE(result.exit_code, 1);
        // The message's first line follows the verdict; an encoder failure adds the
        // encoder's own statement of the reason after it.
        const QStringList lines = result.err_lines();
        const int verdict = lines.lastIndexOf(before_last);
        QVERIFY2(verdict >= 0, qPrintable(result.err));
        QCOMPARE(lines.value(verdict + 1), last);
        if (last.startsWith(QStringLiteral("FFmpeg falló")))
            QVERIFY2(lines.mid(verdict + 2).contains("Detalle de FFmpeg:")
                         && result.err.contains("moov atom not found"),
                     qPrintable(result.err));
        else
            QCOMPARE(verdict + 2, lines.size());
        if (last == QLatin1String("Proceso abortado por seguridad."))
            QVERIFY(result.err_lines().contains(
                "Error de validación: Extensión no permitida: .mp4. Permitidas: "
                "['.mp3', '.wav', '.aac', '.ogg', '.m4a']"));
        QVERIFY(!QFileInfo::exists(out_path()));
        QVERIFY(entries_of(tmp_).isEmpty());
    }

    void output_names_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("refusal");  // empty: accepted and written as named
        QTest::newRow("dash") << "convert"
                              << "-"
                              << "'-' no es un nombre de archivo válido";
        QTest::newRow("network address") << "convert"
                                         << "tcp://127.0.0.1:9911"
                                         << "la carpeta de salida no existe";
        QTest::newRow("missing directory") << "carousel"
                                           << "nowhere/out.ts"
                                           << "la carpeta de salida no existe";
        QTest::newRow("input itself, with --force") << "convert"
                                                    << "clip.mp4"
                                                    << "es también un archivo de entrada";
        QTest::newRow("audio itself, with --force") << "carousel"
                                                    << "tone.wav"
                                                    << "es también un archivo de entrada";
        QTest::newRow("name like an option") << "convert"
                                             << "-y.ts" << QString();
    }

    // The output is a local file name and nothing else; a refusal comes before any
    // encoder starts and leaves every input as it was.
    void output_names()
    {
        QFETCH(QString, command);
        QFETCH(QString, output);
        QFETCH(QString, refusal);
        // Inputs by their names inside the work directory, so that an output named like
        // one of them is that file.
        for (const QString &source : {clip_, photo_, audio_})
            QVERIFY(QFile::copy(source, work_ + '/' + QFileInfo(source).fileName()));
        const QByteArray clip = read_file(clip_), audio = read_file(audio_);
        QStringList args{command, "--force", "-o", output};
        if (command == QLatin1String("carousel"))
            args << "--seconds"
                 << "1"
                 << "--audio"
                 << "tone.wav"
                 << "photo.png";
        else
            args << "clip.mp4";

        const CliResult result = run_cli(args);
        if (refusal.isEmpty()) {
            QVERIFY2(result.exit_code == 0, qPrintable(result.err));
            const QJsonObject probe = testsupport::probe(work_ + '/' + output);
            QCOMPARE(testsupport::streams_of_type(probe, "video").size(), 1);
        } else {
            QCOMPARE(result.exit_code, 1);
            QVERIFY2(result.err.contains(refusal), qPrintable(result.err));
            QVERIFY(!result.err.contains("Iniciando"));
        }
        QCOMPARE(read_file(work_ + "/clip.mp4"), clip);
        QCOMPARE(read_file(work_ + "/tone.wav"), audio);
        QVERIFY(entries_of(tmp_).isEmpty());
    }

#ifndef Q_OS_WIN
    // Without --force the end of the job never replaces a file that appeared at the
    // output's name while it ran: both are kept and the job fails saying so.
    void output_appearing_meanwhile_is_kept()
    {
        QProcess process;
        QString err;
        connect(&process, &QProcess::readyReadStandardError, this,
                [&] { err += QString::fromUtf8(process.readAllStandardError()); });
        start_cli(process, {"convert", "-o", "out.ts", clip_, photo_});
        QTRY_VERIFY_WITH_TIMEOUT(err.contains("Procesando elemento 1"), 60000);
        write_file(out_path(), "IMPORTANT");
        QVERIFY(process.waitForFinished(120000));
        err += QString::fromUtf8(process.readAllStandardError());
        QCOMPARE(process.exitCode(), 1);
        QVERIFY2(err.contains("apareció mientras se procesaba"), qPrintable(err));
        QCOMPARE(read_file(out_path()), QByteArray("IMPORTANT"));
        // The finished stream is kept beside it, under a name the message gives.
        const QStringList kept = QDir(work_).entryList({"out.ts.*"}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        QVERIFY2(err.contains(kept.first()), qPrintable(err));
    }

    // A tool killed outright takes its encoder with it; the next run clears the job
    // directory it left.
    void killed_tool_leaves_no_encoder()
    {
        QProcess process;
        QString err;
        connect(&process, &QProcess::readyReadStandardError, this,
                [&] { err += QString::fromUtf8(process.readAllStandardError()); });
        start_cli(process, {"convert", "-o", "out.ts", long_clip_});
        QTRY_VERIFY_WITH_TIMEOUT(err.contains("Progreso: "), 60000);
        QVERIFY(testsupport::process_running(root_->path()));
        QCOMPARE(::kill(pid_t(process.processId()), SIGKILL), 0);
        QVERIFY(process.waitForFinished(10000));
        QTRY_VERIFY_WITH_TIMEOUT(!testsupport::process_running(root_->path()), 10000);
        QVERIFY(!QFileInfo::exists(out_path()));

        const CliResult next = run_cli({"convert", "-o", "next.ts", clip_});
        QVERIFY2(next.exit_code == 0, qPrintable(next.err));
        QVERIFY2(entries_of(tmp_).isEmpty(), qPrintable(entries_of(tmp_).join(' ')));
        QCOMPARE(QDir(work_).entryList(QDir::Files), QStringList{"next.ts"});
    }

    void interrupt_stops_job_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("ready");  // stderr text after which the signal is sent
        QTest::addColumn<int>("signo");
        QTest::addColumn<bool>("encoder_started");
        QTest::newRow("convert, SIGINT while encoding")
            << QStringList{"convert", "-o", "out.ts", long_clip_, photo_}
            << "Progreso: " << int(SIGINT) << true;
        QTest::newRow("carousel, SIGTERM while encoding")
            << QStringList{"carousel", "--seconds", "10", "-o", "out.ts", photo_, photo_}
            << "Progreso: " << int(SIGTERM) << true;
        QStringList standardising{"carousel", "--seconds", "1", "-o", "out.ts"};
        for (int i = 0; i < 8; ++i)
            standardising << big_photo_;
        QTest::newRow("carousel, SIGINT while standardising")
            << standardising << "Estandarizando imágenes" << int(SIGINT) << false;
    }

    // An interrupt stops the job: exit status 130, the encoder terminated and reaped,
    // and no temporary directory left in TMPDIR.
    void interrupt_stops_job()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, ready);
        QFETCH(int, signo);
        QFETCH(bool, encoder_started);

        QProcess process;
        QString err;
        connect(&process, &QProcess::readyReadStandardError, this,
                [&] { err += QString::fromUtf8(process.readAllStandardError()); });
        start_cli(process, args);
        QTRY_VERIFY_WITH_TIMEOUT(err.contains(ready), 60000);
        if (encoder_started)
            QVERIFY(testsupport::process_running(root_->path()));
        QCOMPARE(::kill(pid_t(process.processId()), signo), 0);

        QVERIFY(process.waitForFinished(60000));
        err += QString::fromUtf8(process.readAllStandardError());
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(process.exitCode() == 130, qPrintable(err));

        const QStringList lines = err.split('\n', Qt::SkipEmptyParts);
        QVERIFY(lines.contains("Abortando proceso a petición del usuario..."));
        QCOMPARE(lines.value(lines.size() - 2), QStringLiteral("--- ERROR ---"));
        QCOMPARE(lines.last(), QStringLiteral("Proceso cancelado por el usuario."));
        if (!encoder_started)
            QVERIFY(!err.contains("Iniciando: "));
        QVERIFY(!testsupport::process_running(root_->path()));
        QVERIFY2(entries_of(tmp_).isEmpty(), qPrintable(entries_of(tmp_).join(' ')));
    }
#endif
};

QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
