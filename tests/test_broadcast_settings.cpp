// The broadcast settings: how typed, stored and passed values are read or refused
// (never brought into range), the settings file they live in, and the muxer arguments
// they give, read back from a real encode with ffprobe and the stream check.
#include "app_core/encoder/encoder_program.h"
#include "app_core/settings/settings_store.h"
#include "app_core/settings/stream_identity.h"
#include "app_core/stream_check/stream_checker.h"
#include "support/broadcast_support.h"
#include "support/test_media.h"

#include <QJsonArray>
#include <QSettings>
#include <QtTest>

using namespace vaskel;
using namespace vaskel::setting_keys;

// Lets QTest::addColumn and QFETCH carry SettingTexts rows.
Q_DECLARE_METATYPE(vaskel::SettingTexts)

class TestBroadcastSettings : public QObject {
    Q_OBJECT

private slots:
    void accepted_texts_data()
    {
        QTest::addColumn<SettingTexts>("texts");
        // Picks the branch of accepted_texts that checks the row's values.
        QTest::addColumn<QString>("field");  // what the row is about
        BroadcastSettings expected;

        QTest::newRow("no texts: the defaults") << SettingTexts{} << "defaults";
        // Hexadecimal is read with either case of prefix and digits: "0x1" is 1, "0XfFfF" is 65535
        // and "0x1ffa" is 8186, the top of the PID range, while "32" is its bottom.
        QTest::newRow("decimal and hexadecimal, at both ends of the ranges")
            << SettingTexts{{kProgramNumber, "65535"},
                            {kTransportStreamId, "0x1"},
                            {kOriginalNetworkId, "0XfFfF"},
                            {kPmtPid, "0x1ffa"},
                            {kStartPid, "32"}}
            << "numbers";
        QTest::newRow("names kept exactly, accents and blanks included")
            << SettingTexts{{kServiceName, " Canal Señal Ñandú "},
                            {kProviderName, "Televisión Ávila"}}
            << "names";
        // 126 plain ASCII bytes in each name make 252 bytes, exactly what the descriptor holds, so
        // this is the longest pair that is accepted.
        QTest::newRow("names that fill the service descriptor")
            << SettingTexts{{kServiceName, QString(126, 'n')}, {kProviderName, QString(126, 'p')}}
            << "long names";
        QTest::newRow("norm and silent track")
            << SettingTexts{{kLoudness, "a85"}, {kCarouselSilentAudio, "true"}} << "others";
    }

    void accepted_texts()
    {
        QFETCH(SettingTexts, texts);
        QFETCH(QString, field);
        // read_settings either gives values in settings or a refusal text, and ok() is what tells
        // the two apart.
        const SettingsReading reading = read_settings(texts);
        QVERIFY2(reading.ok(), qPrintable(reading.refusal));
        const BroadcastSettings &s = reading.settings;
        // An empty set of texts must give values equal to a default-constructed BroadcastSettings.
        if (field == "defaults") {
            QCOMPARE(s, BroadcastSettings());
        } else if (field == "numbers") {
            QCOMPARE(s.program_number, 65535);
            QCOMPARE(s.transport_stream_id, 1);
            QCOMPARE(s.original_network_id, 65535);
            QCOMPARE(s.pmt_pid, 8186);
            QCOMPARE(s.start_pid, 32);
        } else if (field == "names") {
            QCOMPARE(s.service_name, QString(" Canal Señal Ñandú "));
            QCOMPARE(s.provider_name, QString("Televisión Ávila"));
        } else if (field == "long names") {
            // Only the sizes are compared here: 126 + 126 = 252, the fill of the descriptor.
            QCOMPARE(s.service_name.size() + s.provider_name.size(), 252);
        } else {
            QCOMPARE(s.loudness, LoudnessNorm::AtscA85);
            QVERIFY(s.carousel_silent_audio);
        }
        // What is read is what is stored: the texts of the values read the same again.
        QCOMPARE(read_settings(setting_texts(s)).settings, s);
    }

    void refused_texts_data()
    {
        QTest::addColumn<SettingTexts>("texts");
        QTest::addColumn<QString>("refusal");

        // Each refusal quotes the text as it was typed, between the marks, so the hexadecimal row
        // below shows "0x1FFB" and not 8187.
        QTest::newRow("program number 0")
            << SettingTexts{{kProgramNumber, "0"}}
            << "El número de programa debe ser un número entero de 1 a 65535, no «0».";
        QTest::newRow("transport stream id past the top")
            << SettingTexts{{kTransportStreamId, "65536"}}
            << "El identificador del flujo de transporte debe ser un número entero de 1 a 65535, "
               "no «65536».";
        // A leading sign is refused even though the value it denotes, 5, would be in range.
        QTest::newRow("a sign, a blank or a unit is no number")
            << SettingTexts{{kOriginalNetworkId, "+5"}}
            << "El identificador de la red original debe ser un número entero de 1 a 65535, "
               "no «+5».";
        // 31 is one under the lowest accepted PID, 32.
        QTest::newRow("PMT PID among the reserved ones")
            << SettingTexts{{kPmtPid, "31"}}
            << "El PID de la PMT debe ser un número entero de 32 a 8186, no «31».";
        // 0x1FFB is 8187, one past 8186, the top of the PID range.
        QTest::newRow("first PID past the encoder's limit, in hexadecimal")
            << SettingTexts{{kStartPid, "0x1FFB"}}
            << "El primer PID elemental debe ser un número entero de 32 a 8186, no «0x1FFB».";
        // With the first elementary PID at its default of 256, video takes 256 and audio 257, so a
        // PMT on 257 collides with the audio.
        QTest::newRow("PMT on the audio's PID")
            << SettingTexts{{kPmtPid, "257"}}
            << "El PID de la PMT (257) no puede ser el de un flujo elemental: el vídeo usa el 256 "
               "y el audio el 257.";
        // Moving the first PID to 512 moves the conflict with it: 0x200 is 512, now the video's
        // PID, and the message names the PIDs that follow from the moved start.
        QTest::newRow("PMT on the video's PID")
            << SettingTexts{{kPmtPid, "0x200"}, {kStartPid, "512"}}
            << "El PID de la PMT (512) no puede ser el de un flujo elemental: el vídeo usa el 512 "
               "y el audio el 513.";
        // A name of only blanks counts as empty, although the accepted row keeps blanks around
        // real text.
        QTest::newRow("blank service name") << SettingTexts{{kServiceName, "   "}}
                                            << "El nombre del servicio no puede estar vacío.";
        QTest::newRow("line break in the provider")
            << SettingTexts{{kProviderName, "Uno\nDos"}}
            << "El nombre del proveedor no puede contener caracteres de control (saltos de línea, "
               "tabuladores).";
        // 126 UTF-8 bytes and the mark of the accented name, and 126 bytes of the other.
        QTest::newRow("names one byte over the descriptor")
            << SettingTexts{{kServiceName, "é" + QString(124, 'n')},
                            {kProviderName, QString(126, 'p')}}
            << "El nombre del servicio y el del proveedor son demasiado largos: juntos ocupan 253 "
               "bytes en la tabla de servicios y caben 252.";
        // Norms are accepted only as the three keywords the message lists.
        QTest::newRow("unknown norm") << SettingTexts{{kLoudness, "ebu"}}
                                      << "La sonoridad debe ser off, r128 o a85, no «ebu».";
        // The flag takes only the words true and false.
        QTest::newRow("flag not true or false")
            << SettingTexts{{kCarouselSilentAudio, "sí"}}
            << "La pista de silencio del carrusel debe ser true o false, no «sí».";
    }

    void refused_texts()
    {
        QFETCH(SettingTexts, texts);
        QFETCH(QString, refusal);
        // The whole refusal text is compared, so any change to a message's wording shows up here.
        QCOMPARE(read_settings(texts).refusal, refusal);
    }

    void settings_file_round_trip()
    {
        // TemporarySettings provides the file that load_broadcast_settings and
        // save_broadcast_settings use for the rest of this test.
        testsupport::TemporarySettings location;
        QVERIFY(!QFileInfo::exists(location.file()));
        // Nothing stored yet: the defaults.
        QVERIFY(load_broadcast_settings().ok());
        QCOMPARE(load_broadcast_settings().settings, BroadcastSettings());

        BroadcastSettings chosen;
        chosen.service_name = "Canal Señal Ñandú";
        chosen.provider_name = "Televisión Ávila";
        chosen.program_number = 77;
        // 0x1F4 is 500, a PMT PID inside 32 to 8186 that clashes with neither 256 nor 257.
        chosen.pmt_pid = 0x1F4;
        chosen.loudness = LoudnessNorm::EbuR128;
        chosen.carousel_silent_audio = true;
        // The file comes into being only on saving.
        save_broadcast_settings(chosen);
        QVERIFY(QFileInfo::exists(location.file()));
        QCOMPARE(load_broadcast_settings().settings, chosen);

        // Edited by hand out of range: refused on loading, and shown as it was written.
        QSettings(location.file(), QSettings::IniFormat).setValue(kProgramNumber, "70000");
        // A stored value out of range makes the load refuse, with the same message a typed value
        // would get.
        QCOMPARE(load_broadcast_settings().refusal,
                 QString("El número de programa debe ser un número entero de 1 a 65535, no "
                         "«70000»."));
        // The raw texts stay readable even when the load is refused, so the stored 70000 can be
        // shown for correcting, next to the names that were kept.
        QCOMPARE(setting_texts_in_use().value(kProgramNumber), QString("70000"));
        QCOMPARE(setting_texts_in_use().value(kServiceName), chosen.service_name);
    }

    void identity_arguments()
    {
        // With every setting at its default there are no identity arguments, so the muxer keeps
        // its own identity.
        QCOMPARE(stream_identity_arguments(BroadcastSettings()), QStringList());

        BroadcastSettings s;
        s.service_name = "Canal Señal Ñandú";
        s.provider_name = "Televisión Ávila";
        s.program_number = 77;
        s.transport_stream_id = 300;
        s.original_network_id = 8916;
        s.pmt_pid = 500;
        s.start_pid = 600;
        QCOMPARE(
            stream_identity_arguments(s),
            (QStringList{"-mpegts_service_id", "77", "-mpegts_transport_stream_id", "300",
                         "-mpegts_original_network_id", "8916", "-mpegts_pmt_start_pid", "500",
                         "-mpegts_start_pid", "600", "-metadata", "service_name=Canal Señal Ñandú",
                         "-metadata", "service_provider=Televisión Ávila"}));
        // Only what differs from the defaults.
        BroadcastSettings one;
        // 0x200 is 512, the only value here that differs from the defaults.
        one.start_pid = 0x200;
        QCOMPARE(stream_identity_arguments(one), (QStringList{"-mpegts_start_pid", "512"}));
    }

    // What receivers read: each identity field as ffprobe and the stream check find it
    // in a real encode, names as UTF-8 exactly as typed, and two names that fill the
    // service descriptor to its last byte still whole.
    void identity_read_back_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("provider");
        QTest::newRow("accents") << "Canal Señal Ñandú"
                                 << "Televisión Ávila";
        // "é" takes 2 UTF-8 bytes, so this name is 125 bytes, plus the one byte an accented name
        // costs, as in the refused row: 126. With 126 bytes of provider that makes 252, the
        // descriptor's last byte.
        QTest::newRow("full descriptor") << "é" + QString(123, 'n') << QString(126, 'p');
    }

    void identity_read_back()
    {
        QFETCH(QString, service);
        QFETCH(QString, provider);
        QTemporaryDir dir;
        const QString out = dir.filePath("id.ts");
        // The numbers are given as texts, one of them in hexadecimal, so the encode below uses
        // values exactly as read_settings parses them.
        SettingTexts texts{
            {kServiceName, service},     {kProviderName, provider},    {kProgramNumber, "77"},
            {kTransportStreamId, "300"}, {kOriginalNetworkId, "8916"}, {kPmtPid, "0x1F4"},
            {kStartPid, "600"}};
        const SettingsReading reading = read_settings(texts);
        QVERIFY2(reading.ok(), qPrintable(reading.refusal));

        // A short encode of generated picture and silence into MPEG-TS. Only the identity
        // arguments from the settings are appended before the output name.
        const QStringList command = QStringList{locate_encoder(),
                                                "-y",
                                                "-hide_banner",
                                                "-loglevel",
                                                "error",
                                                "-f",
                                                "lavfi",
                                                "-i",
                                                "testsrc2=size=160x120:rate=30:duration=0.5",
                                                "-f",
                                                "lavfi",
                                                "-i",
                                                "anullsrc=r=48000:cl=stereo",
                                                "-t",
                                                "0.5",
                                                "-c:v",
                                                "libx264",
                                                "-c:a",
                                                "mp2",
                                                "-f",
                                                "mpegts",
                                                "-muxrate",
                                                "10M",
                                                "-mpegts_flags",
                                                "resend_headers"}
                                    + stream_identity_arguments(reading.settings)
                                    + QStringList{out};
        QString err;
        // A nonzero exit fails here, with the encoder's errors kept in err.
        QCOMPARE(testsupport::run(command.first(), command.mid(1), nullptr, &err), 0);

        const QJsonObject program = testsupport::first_program(out);
        QCOMPARE(program.value("program_num").toInt(), 77);
        QCOMPARE(program.value("pmt_pid").toInt(), 500);
        // The PCR is expected on 600, the first elementary PID, which the video stream takes.
        QCOMPARE(program.value("pcr_pid").toInt(), 600);
        const QJsonArray streams = program.value("streams").toArray();
        QCOMPARE(streams.size(), 2);
        // 0x258 is 600 and 0x259 is 601: video and audio take consecutive PIDs from start_pid.
        QCOMPARE(streams.at(0).toObject().value("id").toString(), QString("0x258"));
        QCOMPARE(streams.at(1).toObject().value("id").toString(), QString("0x259"));
        const QJsonObject tags = program.value("tags").toObject();
        QCOMPARE(tags.value("service_name").toString(), service);
        QCOMPARE(tags.value("service_provider").toString(), provider);

        // The stream check reads the same file independently of ffprobe, and must find the same
        // identity.
        const StreamReport report = check_transport_stream(out);
        QVERIFY(report.readable());
        QCOMPARE(report.facts.service_name, service);
        QCOMPARE(report.facts.service_provider, provider);
        QCOMPARE(report.facts.transport_stream_id, 300);
        QCOMPARE(report.facts.original_network_id, 8916);
        QCOMPARE(report.facts.program_number, 77);
        QCOMPARE(report.facts.pmt_pid, 500);
        // The check named crc must be present and must pass.
        const CheckResult *crc = report.check("crc");
        QVERIFY(crc);
        QCOMPARE(crc->verdict, CheckVerdict::Pass);
    }
};

QTEST_GUILESS_MAIN(TestBroadcastSettings)
#include "test_broadcast_settings.moc"
