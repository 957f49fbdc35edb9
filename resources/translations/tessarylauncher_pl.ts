<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pl_PL" sourcelanguage="en_US">
<context>
    <name>MainDialog</name>
    <message>
        <source>@LAUNCHER_MAINDIALOG_ACCOUNT</source>
        <translation>Konto</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_SUPPORT</source>
        <translation>Pomoc</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_SETTINGS</source>
        <translation>Ustawienia</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_FORUM</source>
        <translation>Forum</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_NEWS</source>
        <translation>Aktualności</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_SHOP</source>
        <translation>Sklep</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_SERVER_TIME</source>
        <translation>Czas serwera</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_PLAY</source>
        <translation>Graj</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_CANCEL</source>
        <translation>Anuluj</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_UPDATE</source>
        <translation>Aktualizuj</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_RETRY</source>
        <translation>Ponów</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_NEW_VERSION_AVAILABLE__</source>
        <translation>Dostępna nowa wersja: %1</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_ALREADY_RUNNING</source>
        <translation>Już uruchomiony</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_THERE_IS_ALREADY_AN_TESSARY_ON</source>
        <translation>Launcher Tessary Online jest już uruchomiony.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_ERROR</source>
        <translation>Błąd</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_CANNOT_SWITCH_SERVERS_RIGHT_NO</source>
        <translation>Nie można teraz zmienić serwera. Poczekaj, aż bieżące zadanie zostanie zakończone.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_CHECKING_SERVER_STATUS</source>
        <translation>Sprawdzanie stanu serwera</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_SERVER_IS_ONLINE</source>
        <translation>Serwer jest online</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_SERVER_IS_STARTING</source>
        <translation>Serwer się uruchamia</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_SERVER_IS_OFFLINE</source>
        <translation>Serwer jest offline</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_DEVELOPER_MODE_ENABLED</source>
        <translation>Tryb dewelopera włączony</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_CDN_DELIVERED_OUTDATED_MANIFES</source>
        <translation>Serwer pobierania dostarczył nieaktualną listę aktualizacji. Spróbuj ponownie później.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_CHECKING_GAME_DATA_INTEGRITY</source>
        <translation>Sprawdzanie integralności danych gry</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_COULD_NOT_CREATE_TEMP_FOLDER_</source>
        <translation>Nie można utworzyć folderu tymczasowego „%1” w %2.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_COULD_NOT_READ_PATCH_MANIFEST</source>
        <translation>Nie można odczytać listy poprawek.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_DOWNLOADING_REMAINING___</source>
        <translation>Pobieranie: pozostało %1 (%2)</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_DOWNLOADING__MB__</source>
        <translation>Pobieranie: pozostało %1 MB (%2)</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_PATCHING_REMAINING___</source>
        <translation>Instalowanie poprawki: pozostało %1 (%2)</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_ERROR_CANNOT_DOWNLOAD_LATEST_</source>
        <translation>Błąd: nie można pobrać najnowszej listy plików %1 (błąd %2)</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_ERROR_CANNOT_DOWNLOAD__ER</source>
        <translation>Błąd: nie można pobrać %1 (błąd %2)</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_ERROR_COULD_NOT_VERIFY_IDENTI</source>
        <translation>Błąd: nie można zweryfikować tożsamości serwera aktualizacji.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_ERROR_DOWNLOADING_NEW_TESSARY_</source>
        <translation>Błąd podczas pobierania nowego launchera Tessary Online.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_ERROR_WRONG_PATCH_LISTPLEAS</source>
        <translation>Błąd: nieprawidłowa lista poprawek. Spróbuj ponownie.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_FAILED_TO_CREATE_TEMP_FOLDER_</source>
        <translation>Nie udało się utworzyć folderu tymczasowego %1.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_NOT_ENOUGH_FREE_SPACE_ON_DISC_</source>
        <translation>Za mało wolnego miejsca na dysku, aby pobrać aktualizację.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_REINSTALL_VERSION</source>
        <translation>Ponowna instalacja gry</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_REPAIRING_VERSION</source>
        <translation>Naprawianie gry</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_SSL_ERROR_</source>
        <translation>Błąd SSL: %1</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_TESSARY_ONLINE_IS_CURRENTLY_RU</source>
        <translation>Tessary Online jest obecnie uruchomione. Najpierw zamknij grę.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_THERE_IS_NOT_ENOUGH_DISK_SPACE</source>
        <translation>Za mało miejsca na dysku. Tessary Online potrzebuje co najmniej %1 MB wolnego miejsca na %2 (%3).</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_THE_REQUIRED_VERSION_OF_THE_AL</source>
        <translation>Wymagana jest nowa wersja launchera (%1). Zaktualizuj go.</translation>
    </message>
    <message>
        <source>Checking Server Status</source>
        <translation>Sprawdzanie stanu serwera</translation>
    </message>
    <message>
        <source>Daily Maintenance</source>
        <translation>Codzienna konserwacja</translation>
    </message>
    <message>
        <source>Error loading </source>
        <translation>Błąd wczytywania: </translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>@LAUNCHER_SETTINGS_DISPLAY_MODE</source>
        <translation>Tryb wyświetlania</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_GRAPHICS_API</source>
        <translation>API graficzne</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_RESOLUTION</source>
        <translation>Rozdzielczość</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SKIP_INTRO_VIDEO</source>
        <translation>Pomiń film wprowadzający</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_QUALITY</source>
        <translation>Jakość</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_PREFAB_QUALITY</source>
        <translation>Jakość obiektów</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SHADOW</source>
        <translation>Cienie</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SHADOW_RESOLUTION</source>
        <translation>Rozdzielczość cieni</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SHADOW_CASCADES</source>
        <translation>Kaskady cieni</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SHADOW_DISTANCE</source>
        <translation>Zasięg cieni</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SHOW_EFFECTS</source>
        <translation>Pokazuj efekty</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_ANIMATION_BLEND_WEIGHTS</source>
        <translation>Jakość animacji</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SHADER_QUALITY</source>
        <translation>Jakość shaderów</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SSAO</source>
        <translation>Okluzja otoczenia (SSAO)</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SMAA</source>
        <translation>Wygładzanie krawędzi (SMAA)</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_ANISOTROPIC_TEXTURE_FILTERING</source>
        <translation>Filtrowanie anizotropowe</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_WINDOW_ANIMATIONS</source>
        <translation>Animacje okien</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_HIGHLIGHT_OBSCURED</source>
        <translation>Podświetlaj zasłonięte postacie</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_CAMERA_SHAKE</source>
        <translation>Drgania kamery</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_BLOOM</source>
        <translation>Poświata (bloom)</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_FOOT_STEP_QUALITY</source>
        <translation>Ślady stóp</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SOFT_PARTICLES</source>
        <translation>Miękkie cząsteczki</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_FULLSCREEN</source>
        <translation>Pełny ekran</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_WINDOWED</source>
        <translation>Okno</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_NO</source>
        <translation>Nie</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_YES</source>
        <translation>Tak</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_OFF</source>
        <translation>Wył.</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_ON</source>
        <translation>Wł.</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_LOW</source>
        <translation>Niska</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_MEDIUM</source>
        <translation>Średnia</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_HIGH</source>
        <translation>Wysoka</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_ULTRA</source>
        <translation>Ultra</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_NORMAL</source>
        <translation>Normalna</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_CUSTOM</source>
        <translation>Własna</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SELF</source>
        <translation>Tylko własne</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_ALL</source>
        <translation>Wszystkie</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_CANNOT_DO_THIS_RIGHT_NOW_PLEA</source>
        <translation>Nie można tego teraz zrobić. Poczekaj, aż launcher zakończy bieżące zadanie.</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_TESSARY_ONLINE_IS_CURRENTLY_RU</source>
        <translation>Tessary Online jest obecnie uruchomione. Najpierw zamknij grę.</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_REINSTALLING_THE_GAME_IS_ONLY_</source>
        <translation>Ponowna instalacja jest potrzebna tylko wtedy, gdy naprawa nie pomogła. Wszystkie pliki gry zostaną usunięte i pobrane ponownie. Czy chcesz kontynuować?</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SETTINGS</source>
        <translation>Ustawienia</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_GENERAL</source>
        <translation>Ogólne</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_GRAPHICS</source>
        <translation>Grafika</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_NETWORK</source>
        <translation>Sieć</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_LANGUAGE</source>
        <translation>Język</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_CLEAN_TEMP_FOLDER_ON_CLOSE</source>
        <translation>Usuwaj pliki tymczasowe przy zamykaniu</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_OPEN_GAME_FOLDER</source>
        <translation>Otwórz folder gry</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_OPEN_GAME_LOGS_FOLDER</source>
        <translation>Otwórz dzienniki gry</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_OPEN_LAUNCHER_LOGS_FOLDER</source>
        <translation>Otwórz dzienniki launchera</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_REPAIR</source>
        <translation>Napraw</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_REINSTALL</source>
        <translation>Zainstaluj ponownie</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_ALTERNATIVE_ROUTING</source>
        <translation>Użyj alternatywnego routingu</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_APPLY</source>
        <translation>Zastosuj</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_CANCEL</source>
        <translation>Anuluj</translation>
    </message>
</context>
</TS>
