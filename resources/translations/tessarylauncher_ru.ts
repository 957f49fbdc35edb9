<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU" sourcelanguage="en_US">
<context>
    <name>MainDialog</name>
    <message>
        <source>@LAUNCHER_MAINDIALOG_ACCOUNT</source>
        <translation>Аккаунт</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_SUPPORT</source>
        <translation>Поддержка</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_SETTINGS</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_FORUM</source>
        <translation>Форум</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_NEWS</source>
        <translation>Новости</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_SHOP</source>
        <translation>Магазин</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_SERVER_TIME</source>
        <translation>Время сервера</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_PLAY</source>
        <translation>Играть</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_CANCEL</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_UPDATE</source>
        <translation>Обновить</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_RETRY</source>
        <translation>Повторить</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_NEW_VERSION_AVAILABLE__</source>
        <translation>Доступна новая версия: %1</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_ALREADY_RUNNING</source>
        <translation>Уже запущен</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_THERE_IS_ALREADY_AN_TESSARY_ON</source>
        <translation>Лаунчер Tessary Online уже запущен.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_ERROR</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_CANNOT_SWITCH_SERVERS_RIGHT_NO</source>
        <translation>Сейчас нельзя сменить сервер. Дождитесь завершения текущей операции.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_CHECKING_SERVER_STATUS</source>
        <translation>Проверка состояния сервера</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_SERVER_IS_ONLINE</source>
        <translation>Сервер в сети</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_SERVER_IS_STARTING</source>
        <translation>Сервер запускается</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_SERVER_IS_OFFLINE</source>
        <translation>Сервер недоступен</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_DEVELOPER_MODE_ENABLED</source>
        <translation>Режим разработчика включён</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_CDN_DELIVERED_OUTDATED_MANIFES</source>
        <translation>Сервер загрузки передал устаревший список обновлений. Повторите попытку позже.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_CHECKING_GAME_DATA_INTEGRITY</source>
        <translation>Проверка целостности игровых данных</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_COULD_NOT_CREATE_TEMP_FOLDER_</source>
        <translation>Не удалось создать временную папку «%1» в %2.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_COULD_NOT_READ_PATCH_MANIFEST</source>
        <translation>Не удалось прочитать список патчей.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_DOWNLOADING_REMAINING___</source>
        <translation>Загрузка: осталось %1 (%2)</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_DOWNLOADING__MB__</source>
        <translation>Загрузка: осталось %1 МБ (%2)</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_PATCHING_REMAINING___</source>
        <translation>Установка патча: осталось %1 (%2)</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_ERROR_CANNOT_DOWNLOAD_LATEST_</source>
        <translation>Ошибка: не удалось загрузить актуальный список файлов %1 (ошибка %2)</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_ERROR_CANNOT_DOWNLOAD__ER</source>
        <translation>Ошибка: не удалось загрузить %1 (ошибка %2)</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_ERROR_COULD_NOT_VERIFY_IDENTI</source>
        <translation>Ошибка: не удалось подтвердить подлинность сервера обновлений.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_ERROR_DOWNLOADING_NEW_TESSARY_</source>
        <translation>Ошибка при загрузке нового лаунчера Tessary Online.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_ERROR_WRONG_PATCH_LISTPLEAS</source>
        <translation>Ошибка: неверный список патчей. Повторите попытку.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_FAILED_TO_CREATE_TEMP_FOLDER_</source>
        <translation>Не удалось создать временную папку %1.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_NOT_ENOUGH_FREE_SPACE_ON_DISC_</source>
        <translation>Недостаточно свободного места на диске для загрузки обновления.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_REINSTALL_VERSION</source>
        <translation>Переустановка игры</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_REPAIRING_VERSION</source>
        <translation>Восстановление игры</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_SSL_ERROR_</source>
        <translation>Ошибка SSL: %1</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_TESSARY_ONLINE_IS_CURRENTLY_RU</source>
        <translation>Tessary Online сейчас запущена. Сначала закройте игру.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_THERE_IS_NOT_ENOUGH_DISK_SPACE</source>
        <translation>Недостаточно места на диске. Для Tessary Online нужно не менее %1 МБ свободного места на %2 (%3).</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_THE_REQUIRED_VERSION_OF_THE_AL</source>
        <translation>Требуется новая версия лаунчера (%1). Пожалуйста, обновите.</translation>
    </message>
    <message>
        <source>Checking Server Status</source>
        <translation>Проверка состояния сервера</translation>
    </message>
    <message>
        <source>Daily Maintenance</source>
        <translation>Ежедневное обслуживание</translation>
    </message>
    <message>
        <source>Error loading </source>
        <translation>Ошибка загрузки: </translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>@LAUNCHER_SETTINGS_DISPLAY_MODE</source>
        <translation>Режим экрана</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_GRAPHICS_API</source>
        <translation>Графический API</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_RESOLUTION</source>
        <translation>Разрешение</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SKIP_INTRO_VIDEO</source>
        <translation>Пропускать вступительное видео</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_QUALITY</source>
        <translation>Качество</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_PREFAB_QUALITY</source>
        <translation>Качество объектов</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SHADOW</source>
        <translation>Тени</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SHADOW_RESOLUTION</source>
        <translation>Разрешение теней</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SHADOW_CASCADES</source>
        <translation>Каскады теней</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SHADOW_DISTANCE</source>
        <translation>Дальность теней</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SHOW_EFFECTS</source>
        <translation>Показ эффектов</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_ANIMATION_BLEND_WEIGHTS</source>
        <translation>Качество анимации</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SHADER_QUALITY</source>
        <translation>Качество шейдеров</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SSAO</source>
        <translation>Фоновое затенение (SSAO)</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SMAA</source>
        <translation>Сглаживание (SMAA)</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_ANISOTROPIC_TEXTURE_FILTERING</source>
        <translation>Анизотропная фильтрация</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_WINDOW_ANIMATIONS</source>
        <translation>Анимация окон</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_HIGHLIGHT_OBSCURED</source>
        <translation>Подсветка скрытых персонажей</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_CAMERA_SHAKE</source>
        <translation>Тряска камеры</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_BLOOM</source>
        <translation>Свечение (bloom)</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_FOOT_STEP_QUALITY</source>
        <translation>Следы</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SOFT_PARTICLES</source>
        <translation>Мягкие частицы</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_FULLSCREEN</source>
        <translation>Полноэкранный</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_WINDOWED</source>
        <translation>В окне</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_NO</source>
        <translation>Нет</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_YES</source>
        <translation>Да</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_OFF</source>
        <translation>Выкл.</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_ON</source>
        <translation>Вкл.</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_LOW</source>
        <translation>Низкое</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_MEDIUM</source>
        <translation>Среднее</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_HIGH</source>
        <translation>Высокое</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_ULTRA</source>
        <translation>Ультра</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_NORMAL</source>
        <translation>Обычное</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_CUSTOM</source>
        <translation>Пользовательское</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SELF</source>
        <translation>Только свои</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_ALL</source>
        <translation>Все</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_CANNOT_DO_THIS_RIGHT_NOW_PLEA</source>
        <translation>Сейчас это невозможно. Дождитесь, пока лаунчер завершит текущую операцию.</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_TESSARY_ONLINE_IS_CURRENTLY_RU</source>
        <translation>Tessary Online сейчас запущена. Сначала закройте игру.</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_REINSTALLING_THE_GAME_IS_ONLY_</source>
        <translation>Переустановка нужна, только если восстановление не помогло. Все файлы игры будут удалены и загружены заново. Продолжить?</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SETTINGS</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_GENERAL</source>
        <translation>Общие</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_GRAPHICS</source>
        <translation>Графика</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_NETWORK</source>
        <translation>Сеть</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_LANGUAGE</source>
        <translation>Язык</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_CLEAN_TEMP_FOLDER_ON_CLOSE</source>
        <translation>Удалять временные файлы при закрытии</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_OPEN_GAME_FOLDER</source>
        <translation>Открыть папку игры</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_OPEN_GAME_LOGS_FOLDER</source>
        <translation>Открыть журналы игры</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_OPEN_LAUNCHER_LOGS_FOLDER</source>
        <translation>Открыть журналы лаунчера</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_REPAIR</source>
        <translation>Восстановить</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_REINSTALL</source>
        <translation>Переустановить</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_ALTERNATIVE_ROUTING</source>
        <translation>Использовать альтернативную маршрутизацию</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_APPLY</source>
        <translation>Применить</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_CANCEL</source>
        <translation>Отмена</translation>
    </message>
</context>
</TS>
