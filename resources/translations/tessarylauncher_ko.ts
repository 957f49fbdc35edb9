<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR" sourcelanguage="en_US">
<context>
    <name>MainDialog</name>
    <message>
        <source>@LAUNCHER_MAINDIALOG_ACCOUNT</source>
        <translation>계정</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_SUPPORT</source>
        <translation>지원</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_SETTINGS</source>
        <translation>설정</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_FORUM</source>
        <translation>포럼</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_NEWS</source>
        <translation>뉴스</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_SHOP</source>
        <translation>상점</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_SERVER_TIME</source>
        <translation>서버 시간</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_PLAY</source>
        <translation>게임 시작</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_CANCEL</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_UPDATE</source>
        <translation>업데이트</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_RETRY</source>
        <translation>다시 시도</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_NEW_VERSION_AVAILABLE__</source>
        <translation>새 버전을 사용할 수 있습니다: %1</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_ALREADY_RUNNING</source>
        <translation>이미 실행 중</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_THERE_IS_ALREADY_AN_TESSARY_ON</source>
        <translation>Tessary Online 런처가 이미 실행 중입니다.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_ERROR</source>
        <translation>오류</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_CANNOT_SWITCH_SERVERS_RIGHT_NO</source>
        <translation>지금은 서버를 변경할 수 없습니다. 현재 작업이 끝날 때까지 기다려 주세요.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_CHECKING_SERVER_STATUS</source>
        <translation>서버 상태 확인 중</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_SERVER_IS_ONLINE</source>
        <translation>서버 온라인</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_SERVER_IS_STARTING</source>
        <translation>서버 시작 중</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_SERVER_IS_OFFLINE</source>
        <translation>서버 오프라인</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_DEVELOPER_MODE_ENABLED</source>
        <translation>개발자 모드가 활성화되었습니다</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_CDN_DELIVERED_OUTDATED_MANIFES</source>
        <translation>다운로드 서버가 오래된 업데이트 목록을 전달했습니다. 나중에 다시 시도해 주세요.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_CHECKING_GAME_DATA_INTEGRITY</source>
        <translation>게임 데이터 무결성 확인 중</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_COULD_NOT_CREATE_TEMP_FOLDER_</source>
        <translation>%2에 임시 폴더 "%1"을(를) 만들 수 없습니다.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_COULD_NOT_READ_PATCH_MANIFEST</source>
        <translation>패치 목록을 읽을 수 없습니다.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_DOWNLOADING_REMAINING___</source>
        <translation>다운로드 중: %1 남음 (%2)</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_DOWNLOADING__MB__</source>
        <translation>다운로드 중: %1 MB 남음 (%2)</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_PATCHING_REMAINING___</source>
        <translation>패치 적용 중: %1 남음 (%2)</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_ERROR_CANNOT_DOWNLOAD_LATEST_</source>
        <translation>오류: 최신 파일 목록 %1을(를) 다운로드할 수 없습니다 (오류 %2)</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_ERROR_CANNOT_DOWNLOAD__ER</source>
        <translation>오류: %1을(를) 다운로드할 수 없습니다 (오류 %2)</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_ERROR_COULD_NOT_VERIFY_IDENTI</source>
        <translation>오류: 업데이트 서버의 신원을 확인할 수 없습니다.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_ERROR_DOWNLOADING_NEW_TESSARY_</source>
        <translation>새 Tessary Online 런처를 다운로드하는 중 오류가 발생했습니다.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_ERROR_WRONG_PATCH_LISTPLEAS</source>
        <translation>오류: 잘못된 패치 목록입니다. 다시 시도해 주세요.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_FAILED_TO_CREATE_TEMP_FOLDER_</source>
        <translation>임시 폴더 %1을(를) 만들지 못했습니다.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_NOT_ENOUGH_FREE_SPACE_ON_DISC_</source>
        <translation>업데이트를 다운로드할 디스크 공간이 부족합니다.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_REINSTALL_VERSION</source>
        <translation>게임 재설치 중</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_REPAIRING_VERSION</source>
        <translation>게임 복구 중</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_SSL_ERROR_</source>
        <translation>SSL 오류: %1</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_TESSARY_ONLINE_IS_CURRENTLY_RU</source>
        <translation>Tessary Online이 실행 중입니다. 먼저 게임을 종료해 주세요.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_THERE_IS_NOT_ENOUGH_DISK_SPACE</source>
        <translation>디스크 공간이 부족합니다. Tessary Online을 실행하려면 %2(%3)에 %1 MB 이상의 여유 공간이 필요합니다.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_THE_REQUIRED_VERSION_OF_THE_AL</source>
        <translation>새 런처 버전(%1)이 필요합니다. 업데이트해 주세요.</translation>
    </message>
    <message>
        <source>Checking Server Status</source>
        <translation>서버 상태 확인 중</translation>
    </message>
    <message>
        <source>Daily Maintenance</source>
        <translation>일일 점검</translation>
    </message>
    <message>
        <source>Error loading </source>
        <translation>불러오기 오류: </translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>@LAUNCHER_SETTINGS_DISPLAY_MODE</source>
        <translation>화면 모드</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_GRAPHICS_API</source>
        <translation>그래픽 API</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_RESOLUTION</source>
        <translation>해상도</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SKIP_INTRO_VIDEO</source>
        <translation>인트로 영상 건너뛰기</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_QUALITY</source>
        <translation>품질</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_PREFAB_QUALITY</source>
        <translation>오브젝트 품질</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SHADOW</source>
        <translation>그림자</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SHADOW_RESOLUTION</source>
        <translation>그림자 해상도</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SHADOW_CASCADES</source>
        <translation>그림자 캐스케이드</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SHADOW_DISTANCE</source>
        <translation>그림자 거리</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SHOW_EFFECTS</source>
        <translation>효과 표시</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_ANIMATION_BLEND_WEIGHTS</source>
        <translation>애니메이션 품질</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SHADER_QUALITY</source>
        <translation>셰이더 품질</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SSAO</source>
        <translation>앰비언트 오클루전 (SSAO)</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SMAA</source>
        <translation>안티에일리어싱 (SMAA)</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_ANISOTROPIC_TEXTURE_FILTERING</source>
        <translation>이방성 필터링</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_WINDOW_ANIMATIONS</source>
        <translation>창 애니메이션</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_HIGHLIGHT_OBSCURED</source>
        <translation>가려진 캐릭터 강조</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_CAMERA_SHAKE</source>
        <translation>카메라 흔들림</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_BLOOM</source>
        <translation>블룸</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_FOOT_STEP_QUALITY</source>
        <translation>발자국</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SOFT_PARTICLES</source>
        <translation>소프트 파티클</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_FULLSCREEN</source>
        <translation>전체 화면</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_WINDOWED</source>
        <translation>창 모드</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_NO</source>
        <translation>아니요</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_YES</source>
        <translation>예</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_OFF</source>
        <translation>끄기</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_ON</source>
        <translation>켜기</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_LOW</source>
        <translation>낮음</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_MEDIUM</source>
        <translation>보통</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_HIGH</source>
        <translation>높음</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_ULTRA</source>
        <translation>최상</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_NORMAL</source>
        <translation>일반</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_CUSTOM</source>
        <translation>사용자 지정</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SELF</source>
        <translation>자신만</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_ALL</source>
        <translation>모두</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_CANNOT_DO_THIS_RIGHT_NOW_PLEA</source>
        <translation>지금은 할 수 없습니다. 런처가 현재 작업을 마칠 때까지 기다려 주세요.</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_TESSARY_ONLINE_IS_CURRENTLY_RU</source>
        <translation>Tessary Online이 실행 중입니다. 먼저 게임을 종료해 주세요.</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_REINSTALLING_THE_GAME_IS_ONLY_</source>
        <translation>게임 재설치는 복구로 해결되지 않을 때만 필요합니다. 모든 게임 파일이 삭제된 후 다시 다운로드됩니다. 계속하시겠습니까?</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SETTINGS</source>
        <translation>설정</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_GENERAL</source>
        <translation>일반</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_GRAPHICS</source>
        <translation>그래픽</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_NETWORK</source>
        <translation>네트워크</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_LANGUAGE</source>
        <translation>언어</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_CLEAN_TEMP_FOLDER_ON_CLOSE</source>
        <translation>종료 시 임시 파일 삭제</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_OPEN_GAME_FOLDER</source>
        <translation>게임 폴더 열기</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_OPEN_GAME_LOGS_FOLDER</source>
        <translation>게임 로그 열기</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_OPEN_LAUNCHER_LOGS_FOLDER</source>
        <translation>런처 로그 열기</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_REPAIR</source>
        <translation>복구</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_REINSTALL</source>
        <translation>재설치</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_ALTERNATIVE_ROUTING</source>
        <translation>대체 라우팅 사용</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_APPLY</source>
        <translation>적용</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_CANCEL</source>
        <translation>취소</translation>
    </message>
</context>
</TS>
