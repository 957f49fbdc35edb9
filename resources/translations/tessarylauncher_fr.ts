<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR" sourcelanguage="en_US">
<context>
    <name>MainDialog</name>
    <message>
        <source>@LAUNCHER_MAINDIALOG_ACCOUNT</source>
        <translation>Compte</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_SUPPORT</source>
        <translation>Assistance</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_SETTINGS</source>
        <translation>Paramètres</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_FORUM</source>
        <translation>Forum</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_NEWS</source>
        <translation>Actualités</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_SHOP</source>
        <translation>Boutique</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_SERVER_TIME</source>
        <translation>Heure du serveur</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_PLAY</source>
        <translation>Jouer</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_CANCEL</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_UPDATE</source>
        <translation>Mettre à jour</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_RETRY</source>
        <translation>Réessayer</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_NEW_VERSION_AVAILABLE__</source>
        <translation>Nouvelle version disponible : %1</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_ALREADY_RUNNING</source>
        <translation>Déjà en cours d'exécution</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_THERE_IS_ALREADY_AN_TESSARY_ON</source>
        <translation>Le lanceur de Tessary Online est déjà en cours d'exécution.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_ERROR</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_CANNOT_SWITCH_SERVERS_RIGHT_NO</source>
        <translation>Impossible de changer de serveur pour le moment. Veuillez attendre la fin de l'opération en cours.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_CHECKING_SERVER_STATUS</source>
        <translation>Vérification de l'état du serveur</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_SERVER_IS_ONLINE</source>
        <translation>Serveur en ligne</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_SERVER_IS_STARTING</source>
        <translation>Serveur en cours de démarrage</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_SERVER_IS_OFFLINE</source>
        <translation>Serveur hors ligne</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_DEVELOPER_MODE_ENABLED</source>
        <translation>Mode développeur activé</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_CDN_DELIVERED_OUTDATED_MANIFES</source>
        <translation>Le serveur de téléchargement a fourni une liste de mise à jour obsolète. Veuillez réessayer plus tard.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_CHECKING_GAME_DATA_INTEGRITY</source>
        <translation>Vérification de l'intégrité des données du jeu</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_COULD_NOT_CREATE_TEMP_FOLDER_</source>
        <translation>Impossible de créer le dossier temporaire « %1 » dans %2.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_COULD_NOT_READ_PATCH_MANIFEST</source>
        <translation>Impossible de lire la liste des correctifs.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_DOWNLOADING_REMAINING___</source>
        <translation>Téléchargement : %1 restants (%2)</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_DOWNLOADING__MB__</source>
        <translation>Téléchargement : %1 Mo restants (%2)</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_PATCHING_REMAINING___</source>
        <translation>Application du correctif : %1 restants (%2)</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_ERROR_CANNOT_DOWNLOAD_LATEST_</source>
        <translation>Erreur : impossible de télécharger la dernière liste de fichiers %1 (erreur %2)</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_ERROR_CANNOT_DOWNLOAD__ER</source>
        <translation>Erreur : impossible de télécharger %1 (erreur %2)</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_ERROR_COULD_NOT_VERIFY_IDENTI</source>
        <translation>Erreur : impossible de vérifier l'identité du serveur de mise à jour.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_ERROR_DOWNLOADING_NEW_TESSARY_</source>
        <translation>Erreur lors du téléchargement du nouveau lanceur de Tessary Online.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_ERROR_WRONG_PATCH_LISTPLEAS</source>
        <translation>Erreur : liste de correctifs incorrecte. Veuillez réessayer.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_FAILED_TO_CREATE_TEMP_FOLDER_</source>
        <translation>Échec de la création du dossier temporaire %1.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_NOT_ENOUGH_FREE_SPACE_ON_DISC_</source>
        <translation>Espace disque insuffisant pour télécharger la mise à jour.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_REINSTALL_VERSION</source>
        <translation>Réinstallation du jeu</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_REPAIRING_VERSION</source>
        <translation>Réparation du jeu</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_SSL_ERROR_</source>
        <translation>Erreur SSL : %1</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_TESSARY_ONLINE_IS_CURRENTLY_RU</source>
        <translation>Tessary Online est en cours d'exécution. Veuillez d'abord fermer le jeu.</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_THERE_IS_NOT_ENOUGH_DISK_SPACE</source>
        <translation>Espace disque insuffisant. Tessary Online a besoin d'au moins %1 Mo libres sur %2 (%3).</translation>
    </message>
    <message>
        <source>@LAUNCHER_MAINDIALOG_THE_REQUIRED_VERSION_OF_THE_AL</source>
        <translation>Une nouvelle version du lanceur (%1) est requise. Veuillez mettre à jour.</translation>
    </message>
    <message>
        <source>Checking Server Status</source>
        <translation>Vérification de l'état du serveur</translation>
    </message>
    <message>
        <source>Daily Maintenance</source>
        <translation>Maintenance quotidienne</translation>
    </message>
    <message>
        <source>Error loading </source>
        <translation>Erreur de chargement : </translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>@LAUNCHER_SETTINGS_DISPLAY_MODE</source>
        <translation>Mode d'affichage</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_GRAPHICS_API</source>
        <translation>API graphique</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_RESOLUTION</source>
        <translation>Résolution</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SKIP_INTRO_VIDEO</source>
        <translation>Passer la vidéo d'introduction</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_QUALITY</source>
        <translation>Qualité</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_PREFAB_QUALITY</source>
        <translation>Qualité des objets</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SHADOW</source>
        <translation>Ombres</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SHADOW_RESOLUTION</source>
        <translation>Résolution des ombres</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SHADOW_CASCADES</source>
        <translation>Cascades d'ombres</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SHADOW_DISTANCE</source>
        <translation>Distance des ombres</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SHOW_EFFECTS</source>
        <translation>Afficher les effets</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_ANIMATION_BLEND_WEIGHTS</source>
        <translation>Qualité des animations</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SHADER_QUALITY</source>
        <translation>Qualité des shaders</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SSAO</source>
        <translation>Occlusion ambiante (SSAO)</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SMAA</source>
        <translation>Anticrénelage (SMAA)</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_ANISOTROPIC_TEXTURE_FILTERING</source>
        <translation>Filtrage anisotrope</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_WINDOW_ANIMATIONS</source>
        <translation>Animations des fenêtres</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_HIGHLIGHT_OBSCURED</source>
        <translation>Surligner les personnages masqués</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_CAMERA_SHAKE</source>
        <translation>Tremblement de caméra</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_BLOOM</source>
        <translation>Flou lumineux (bloom)</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_FOOT_STEP_QUALITY</source>
        <translation>Traces de pas</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SOFT_PARTICLES</source>
        <translation>Particules douces</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_FULLSCREEN</source>
        <translation>Plein écran</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_WINDOWED</source>
        <translation>Fenêtré</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_NO</source>
        <translation>Non</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_YES</source>
        <translation>Oui</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_OFF</source>
        <translation>Désactivé</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_ON</source>
        <translation>Activé</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_LOW</source>
        <translation>Faible</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_MEDIUM</source>
        <translation>Moyenne</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_HIGH</source>
        <translation>Élevée</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_ULTRA</source>
        <translation>Ultra</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_NORMAL</source>
        <translation>Normale</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_CUSTOM</source>
        <translation>Personnalisée</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SELF</source>
        <translation>Les miens uniquement</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_ALL</source>
        <translation>Tous</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_CANNOT_DO_THIS_RIGHT_NOW_PLEA</source>
        <translation>Impossible pour le moment. Veuillez attendre que le lanceur ait terminé l'opération en cours.</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_TESSARY_ONLINE_IS_CURRENTLY_RU</source>
        <translation>Tessary Online est en cours d'exécution. Veuillez d'abord fermer le jeu.</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_REINSTALLING_THE_GAME_IS_ONLY_</source>
        <translation>La réinstallation n'est nécessaire que si une réparation n'a pas suffi. Tous les fichiers du jeu seront supprimés puis téléchargés à nouveau. Voulez-vous continuer ?</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_SETTINGS</source>
        <translation>Paramètres</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_GENERAL</source>
        <translation>Général</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_GRAPHICS</source>
        <translation>Graphismes</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_NETWORK</source>
        <translation>Réseau</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_LANGUAGE</source>
        <translation>Langue</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_CLEAN_TEMP_FOLDER_ON_CLOSE</source>
        <translation>Supprimer les fichiers temporaires à la fermeture</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_OPEN_GAME_FOLDER</source>
        <translation>Ouvrir le dossier du jeu</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_OPEN_GAME_LOGS_FOLDER</source>
        <translation>Ouvrir les journaux du jeu</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_OPEN_LAUNCHER_LOGS_FOLDER</source>
        <translation>Ouvrir les journaux du lanceur</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_REPAIR</source>
        <translation>Réparer</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_REINSTALL</source>
        <translation>Réinstaller</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_ALTERNATIVE_ROUTING</source>
        <translation>Utiliser un routage alternatif</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_APPLY</source>
        <translation>Appliquer</translation>
    </message>
    <message>
        <source>@LAUNCHER_SETTINGS_CANCEL</source>
        <translation>Annuler</translation>
    </message>
</context>
</TS>
