<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en_US">
<context>
    <name>MainDialog</name>
    <message>
        <source>@LAUNCHER_MAINDIALOG_ACCOUNT</source>
        <translation>Konto</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_SUPPORT</source>
        <translation>Support</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_SETTINGS</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_FORUM</source>
        <translation>Forum</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_NEWS</source>
        <translation>News</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_SHOP</source>
        <translation>Shop</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_SERVER_TIME</source>
        <translation>Serverzeit</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_PLAY</source>
        <translation>Spielen</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_CANCEL</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_UPDATE</source>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_RETRY</source>
        <translation>Erneut versuchen</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_NEW_VERSION_AVAILABLE__</source>
        <translation>Neue Version verfügbar: %1</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_ALREADY_RUNNING</source>
        <translation>Läuft bereits</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_THERE_IS_ALREADY_AN_TESSARY_ON</source>
        <translation>Der Tessary Online Launcher läuft bereits.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_ERROR</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_CANNOT_SWITCH_SERVERS_RIGHT_NO</source>
        <translation>Der Server kann gerade nicht gewechselt werden. Bitte warte, bis der aktuelle Vorgang abgeschlossen ist.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_CHECKING_SERVER_STATUS</source>
        <translation>Serverstatus wird geprüft</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_SERVER_IS_ONLINE</source>
        <translation>Server ist online</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_SERVER_IS_STARTING</source>
        <translation>Server startet</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_SERVER_IS_OFFLINE</source>
        <translation>Server ist offline</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_DEVELOPER_MODE_ENABLED</source>
        <translation>Entwicklermodus aktiviert</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_CDN_DELIVERED_OUTDATED_MANIFES</source>
        <translation>Der Download-Server hat eine veraltete Update-Liste geliefert. Bitte versuche es später erneut.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_CHECKING_GAME_DATA_INTEGRITY</source>
        <translation>Spieldaten werden überprüft</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_COULD_NOT_CREATE_TEMP_FOLDER_</source>
        <translation>Der temporäre Ordner „%1“ konnte in %2 nicht erstellt werden.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_COULD_NOT_READ_PATCH_MANIFEST</source>
        <translation>Die Patch-Liste konnte nicht gelesen werden.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_DOWNLOADING_REMAINING___</source>
        <translation>Download: noch %1 (%2)</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_DOWNLOADING__MB__</source>
        <translation>Download: noch %1 MB (%2)</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_PATCHING_REMAINING___</source>
        <translation>Patchen: noch %1 (%2)</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_ERROR_CANNOT_DOWNLOAD_LATEST_</source>
        <translation>Fehler: Die aktuelle Dateiliste %1 kann nicht heruntergeladen werden (Fehler %2)</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_ERROR_CANNOT_DOWNLOAD__ER</source>
        <translation>Fehler: %1 kann nicht heruntergeladen werden (Fehler %2)</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_ERROR_COULD_NOT_VERIFY_IDENTI</source>
        <translation>Fehler: Die Identität des Update-Servers konnte nicht bestätigt werden.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_ERROR_DOWNLOADING_NEW_TESSARY_</source>
        <translation>Fehler beim Herunterladen des neuen Tessary Online Launchers.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_ERROR_WRONG_PATCH_LISTPLEAS</source>
        <translation>Fehler: Falsche Patch-Liste. Bitte versuche es erneut.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_FAILED_TO_CREATE_TEMP_FOLDER_</source>
        <translation>Der temporäre Ordner %1 konnte nicht erstellt werden.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_NOT_ENOUGH_FREE_SPACE_ON_DISC_</source>
        <translation>Nicht genug freier Speicherplatz, um das Update herunterzuladen.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_REINSTALL_VERSION</source>
        <translation>Spiel wird neu installiert</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_REPAIRING_VERSION</source>
        <translation>Spiel wird repariert</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_SSL_ERROR_</source>
        <translation>SSL-Fehler: %1</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_TESSARY_ONLINE_IS_CURRENTLY_RU</source>
        <translation>Tessary Online läuft gerade. Bitte beende zuerst das Spiel.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_THERE_IS_NOT_ENOUGH_DISK_SPACE</source>
        <translation>Nicht genug Speicherplatz. Tessary Online benötigt mindestens %1 MB freien Speicher auf %2 (%3).</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_THE_REQUIRED_VERSION_OF_THE_AL</source>
        <translation>Eine neue Launcher-Version (%1) wird benötigt. Bitte aktualisiere.</translation>
    </message>
    <message>
        <source>Checking Server Status</source>
        <translation>Serverstatus wird geprüft</translation>
    </message>
    <message>
        <source>Daily Maintenance</source>
        <translation>Tägliche Wartung</translation>
    </message>
    <message>
        <source>Error loading </source>
        <translation>Fehler beim Laden von </translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>@LAUNCHER_SETTINGS_DISPLAY_MODE</source>
        <translation>Anzeigemodus</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_GRAPHICS_API</source>
        <translation>Grafik-API</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_RESOLUTION</source>
        <translation>Auflösung</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SKIP_INTRO_VIDEO</source>
        <translation>Intro-Video überspringen</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_QUALITY</source>
        <translation>Qualität</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_PREFAB_QUALITY</source>
        <translation>Objektqualität</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SHADOW</source>
        <translation>Schatten</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SHADOW_RESOLUTION</source>
        <translation>Schattenauflösung</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SHADOW_CASCADES</source>
        <translation>Schattenkaskaden</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SHADOW_DISTANCE</source>
        <translation>Schattenweite</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SHOW_EFFECTS</source>
        <translation>Effekte anzeigen</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_ANIMATION_BLEND_WEIGHTS</source>
        <translation>Animationsqualität</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SHADER_QUALITY</source>
        <translation>Shader-Qualität</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SSAO</source>
        <translation>Umgebungsverdeckung (SSAO)</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SMAA</source>
        <translation>Kantenglättung (SMAA)</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_ANISOTROPIC_TEXTURE_FILTERING</source>
        <translation>Anisotrope Filterung</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_WINDOW_ANIMATIONS</source>
        <translation>Fensteranimationen</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_HIGHLIGHT_OBSCURED</source>
        <translation>Verdeckte Figuren hervorheben</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_CAMERA_SHAKE</source>
        <translation>Kamerawackeln</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_BLOOM</source>
        <translation>Bloom</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_FOOT_STEP_QUALITY</source>
        <translation>Fußspuren</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SOFT_PARTICLES</source>
        <translation>Weiche Partikel</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_FULLSCREEN</source>
        <translation>Vollbild</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_WINDOWED</source>
        <translation>Fenster</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_NO</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_YES</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_OFF</source>
        <translation>Aus</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_ON</source>
        <translation>An</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_LOW</source>
        <translation>Niedrig</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_MEDIUM</source>
        <translation>Mittel</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_HIGH</source>
        <translation>Hoch</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_ULTRA</source>
        <translation>Ultra</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_NORMAL</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_CUSTOM</source>
        <translation>Benutzerdefiniert</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SELF</source>
        <translation>Nur eigene</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_ALL</source>
        <translation>Alle</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_CANNOT_DO_THIS_RIGHT_NOW_PLEA</source>
        <translation>Das ist gerade nicht möglich. Bitte warte, bis der Launcher seinen aktuellen Vorgang abgeschlossen hat.</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_TESSARY_ONLINE_IS_CURRENTLY_RU</source>
        <translation>Tessary Online läuft gerade. Bitte beende zuerst das Spiel.</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_REINSTALLING_THE_GAME_IS_ONLY_</source>
        <translation>Eine Neuinstallation ist nur nötig, wenn eine Reparatur nicht geholfen hat. Alle Spieldateien werden gelöscht und neu heruntergeladen. Möchtest du fortfahren?</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SETTINGS</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_GENERAL</source>
        <translation>Allgemein</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_GRAPHICS</source>
        <translation>Grafik</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_NETWORK</source>
        <translation>Netzwerk</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_LANGUAGE</source>
        <translation>Sprache</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_CLEAN_TEMP_FOLDER_ON_CLOSE</source>
        <translation>Temporäre Dateien beim Beenden löschen</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_OPEN_GAME_FOLDER</source>
        <translation>Spielordner öffnen</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_OPEN_GAME_LOGS_FOLDER</source>
        <translation>Spielprotokolle öffnen</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_OPEN_LAUNCHER_LOGS_FOLDER</source>
        <translation>Launcher-Protokolle öffnen</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_REPAIR</source>
        <translation>Reparieren</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_REINSTALL</source>
        <translation>Neu installieren</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_ALTERNATIVE_ROUTING</source>
        <translation>Alternatives Routing verwenden</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_APPLY</source>
        <translation>Übernehmen</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_CANCEL</source>
        <translation>Abbrechen</translation>
    </message>
</context>
</TS>
