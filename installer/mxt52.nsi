; The MXT-52 Controller's installer and uninstaller: a per-user install that
; needs no administrator rights. Built by installer/CMakeLists.txt, which
; passes these with -D:
;   VERSION_TEXT     the version as the program shows it ("2.00")
;   VERSION_NUMERIC  four numbers for the version resource ("2.0.0.0")
;   ARCH             x64 or x86
;   DIST_DIR         the folder of the files to ship (stripped programs)
;   FILE_LIST        the list of those files, one SHIPPED_FILE line each
;   SIGNED_LIST      those of them that are signed, one SIGNED_FILE line each
;   SIGNING          defines SIGN_COMMAND when the build signs (MXT_SIGN_COMMAND)
;   CLOSER           close-running.exe, which asks a running program to exit
;   ICON             the program's icon
;   OUTFILE          the installer to write
;
; Settings are never put beside the program, and never removed without the
; user saying so: the program keeps them in %APPDATA%\Vornak\MXT-52.

!if ${ARCH} == x64
    Target amd64-unicode
!else
    Target x86-unicode
!endif

!include "${SIGNING}"
; Signing, when the build has a command for it: each program and library
; before it is packed (in the staging folder), the uninstaller as it is
; written out, and the installer last. A failed signing fails the build.
!macro SIGN_AT_BUILD PATH
    !ifdef SIGN_COMMAND
        !system `${SIGN_COMMAND} "${PATH}"` = 0
    !endif
!macroend
!macro SIGNED_FILE NAME
    !insertmacro SIGN_AT_BUILD "${DIST_DIR}/${NAME}"
!macroend
!include "${SIGNED_LIST}"
!insertmacro SIGN_AT_BUILD "${CLOSER}"
!ifdef SIGN_COMMAND
    !finalize `${SIGN_COMMAND} "%1"` = 0
    !uninstfinalize `${SIGN_COMMAND} "%1"` = 0
!endif

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include nsDialogs.nsh

!define PRODUCT "MXT-52 Controller"
!define PUBLISHER "Vornak Corporation"
!define PROGRAM_EXE "MXT52.EXE"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
!define UNINSTALLER "Uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\MXT52"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define RUN_VALUE "MXT52"
; Where the program keeps its settings (and the temporary file of a save).
!define SETTINGS_DIR "$APPDATA\Vornak\MXT-52"
!define SETTINGS_FILE "MXT52.ini"
; The energy history beside the settings file, and its pending file.
!define ENERGY_LOG "MXT52-energy.csv"
!define ENERGY_PENDING "MXT52-energy.pending"
; The program's Exit waits for the device to confirm that every outlet is
; off, then up to 10 s for its worker: 20 s covers both with room to spare.
!define CLOSE_WAIT_MS 20000

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\MXT-52"
; An upgrade goes where the previous version went.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma
; A file that cannot be written stops the installation (Retry or Cancel;
; silent: cancel) rather than being skipped into a half-upgraded program.
AllowSkipFiles off
BrandingText "${PRODUCT} ${VERSION_TEXT}"

Var StartAtSignIn  ; 1: write the Run value
Var StartAtSignInBox

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_DIRECTORY
Page custom OptionsPage OptionsPageLeave
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\${PROGRAM_EXE}"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The first language is the one used when the system's is not listed.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Japanese"

LangString OptionsTitle ${LANG_ENGLISH} "Options"
LangString OptionsTitle ${LANG_JAPANESE} "オプション"
LangString OptionsSubtitle ${LANG_ENGLISH} "Choose how $(^NameDA) starts."
LangString OptionsSubtitle ${LANG_JAPANESE} "$(^NameDA) の起動方法を選択してください。"
LangString StartAtSignInText ${LANG_ENGLISH} "Start $(^NameDA) when I sign in to Windows"
LangString StartAtSignInText ${LANG_JAPANESE} "Windows へのサインイン時に $(^NameDA) を起動する"
LangString StartAtSignInNote ${LANG_ENGLISH} "The program restores the outlet states when it starts (if that is set in its settings), so it is best started at sign-in."
LangString StartAtSignInNote ${LANG_JAPANESE} "プログラムは起動時にコンセントの状態を復元します（設定で有効な場合）。サインイン時の起動をお勧めします。"
LangString ClosingProgram ${LANG_ENGLISH} "Asking the running MXT52 to exit (it switches the outlets off)..."
LangString ClosingProgram ${LANG_JAPANESE} "実行中の MXT52 に終了を依頼しています（コンセントは OFF になります）..."
LangString StillRunning ${LANG_ENGLISH} "MXT52 is still running.$\r$\n$\r$\nIf it shows a message, answer it, then choose Retry. Cancel stops here; nothing has been changed."
LangString StillRunning ${LANG_JAPANESE} "MXT52 がまだ実行中です。$\r$\n$\r$\nMXT52 がメッセージを表示している場合は応答してから「再試行」を選んでください。「キャンセル」で中止します（何も変更されていません）。"
LangString StillRunningDetail ${LANG_ENGLISH} "MXT52 did not exit; nothing has been changed."
LangString StillRunningDetail ${LANG_JAPANESE} "MXT52 が終了しませんでした。何も変更されていません。"
LangString RemoveSettings ${LANG_ENGLISH} "Remove the settings of $(^NameDA) as well (${SETTINGS_FILE} in ${SETTINGS_DIR})?$\r$\n$\r$\nChoose No to keep them for a later installation."
LangString RemoveSettings ${LANG_JAPANESE} "$(^NameDA) の設定（${SETTINGS_DIR} の ${SETTINGS_FILE}）も削除しますか？$\r$\n$\r$\n再インストールに備えて設定を残す場合は「いいえ」を選んでください。"
LangString RemoveHistory ${LANG_ENGLISH} "Remove the energy history as well (${ENERGY_LOG}: what each outlet has used, hour by hour, since it was first recorded)?$\r$\n$\r$\nChoose No to keep it; it cannot be recovered once removed."
LangString RemoveHistory ${LANG_JAPANESE} "電力量の記録（${ENERGY_LOG}：記録を始めてからの各コンセントの1時間ごとの使用量）も削除しますか？$\r$\n$\r$\n記録を残す場合は「いいえ」を選んでください。削除した記録は元に戻せません。"

VIProductVersion "${VERSION_NUMERIC}"
VIFileVersion "${VERSION_NUMERIC}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "Copyright (C) ${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION_TEXT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION_TEXT}"

; Asks a copy of the program running from $INSTDIR to exit through its own
; Exit command and waits for it to end; never terminates it. When it does
; not end, the user may retry (after answering a box the program shows) or
; cancel; a silent run gives up with exit code 2. Either way nothing has
; been changed yet.
!macro CLOSE_RUNNING_PROGRAM UN
Function ${UN}CloseRunningProgram
    InitPluginsDir
    File "/oname=$PLUGINSDIR\close-running.exe" "${CLOSER}"
    DetailPrint "$(ClosingProgram)"
retry:
    ClearErrors
    ExecWait '"$PLUGINSDIR\close-running.exe" "$INSTDIR\${PROGRAM_EXE}" ${CLOSE_WAIT_MS}' $0
    ${IfNot} ${Errors}
    ${AndIf} $0 == 0
        Return
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(StillRunning)" /SD IDCANCEL IDRETRY retry
    DetailPrint "$(StillRunningDetail)"
    SetErrorLevel 2
    Abort
FunctionEnd
!macroend
!insertmacro CLOSE_RUNNING_PROGRAM ""
!insertmacro CLOSE_RUNNING_PROGRAM "un."

Function .onInit
    SetShellVarContext current
    ; On by default; an upgrade keeps what the user had.
    StrCpy $StartAtSignIn 1
    ClearErrors
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "UninstallString"
    ${IfNot} ${Errors}
        ClearErrors
        ReadRegStr $0 HKCU "${RUN_KEY}" "${RUN_VALUE}"
        ${If} ${Errors}
            StrCpy $StartAtSignIn 0
        ${EndIf}
    ${EndIf}
FunctionEnd

Function OptionsPage
    !insertmacro MUI_HEADER_TEXT "$(OptionsTitle)" "$(OptionsSubtitle)"
    nsDialogs::Create 1018
    Pop $0
    ${NSD_CreateCheckbox} 0 0 100% 12u "$(StartAtSignInText)"
    Pop $StartAtSignInBox
    ${If} $StartAtSignIn == 1
        ${NSD_Check} $StartAtSignInBox
    ${EndIf}
    ${NSD_CreateLabel} 12u 18u -12u 36u "$(StartAtSignInNote)"
    Pop $0
    nsDialogs::Show
FunctionEnd

Function OptionsPageLeave
    ${NSD_GetState} $StartAtSignInBox $0
    ${If} $0 == ${BST_CHECKED}
        StrCpy $StartAtSignIn 1
    ${Else}
        StrCpy $StartAtSignIn 0
    ${EndIf}
FunctionEnd

Section "-Program"
    ; Before any file is replaced: a running copy exits first.
    Call CloseRunningProgram

    SetOutPath "$INSTDIR"
    !macro SHIPPED_FILE NAME
        File "${DIST_DIR}/${NAME}"
    !macroend
    !include "${FILE_LIST}"
    !macroundef SHIPPED_FILE
    WriteUninstaller "$INSTDIR\${UNINSTALLER}"

    ; The working folder of the shortcut is $OUTDIR, the program's own.
    CreateShortcut "${SHORTCUT}" "$INSTDIR\${PROGRAM_EXE}"

    ${If} $StartAtSignIn == 1
        WriteRegStr HKCU "${RUN_KEY}" "${RUN_VALUE}" '"$INSTDIR\${PROGRAM_EXE}"'
    ${Else}
        DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
    ${EndIf}

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION_TEXT}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM_EXE},0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function un.onInit
    SetShellVarContext current
FunctionEnd

Section "Uninstall"
    Call un.CloseRunningProgram

    !macro SHIPPED_FILE NAME
        Delete "$INSTDIR\${NAME}"
    !macroend
    !include "${FILE_LIST}"
    !macroundef SHIPPED_FILE
    Delete "$INSTDIR\${UNINSTALLER}"
    Delete "${SHORTCUT}"
    DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"

    ; A silent uninstall keeps the settings and the energy history. Files
    ; beside the program count too: the program prefers a settings file
    ; there, and keeps the history beside its settings.
    MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "$(RemoveSettings)" /SD IDNO IDNO keepSettings
    Delete "${SETTINGS_DIR}\${SETTINGS_FILE}"
    Delete "${SETTINGS_DIR}\${SETTINGS_FILE}.tmp"
    Delete "$INSTDIR\${SETTINGS_FILE}"
    Delete "$INSTDIR\${SETTINGS_FILE}.tmp"
keepSettings:
    ; The history is a choice of its own, asked only when there is one.
    IfFileExists "${SETTINGS_DIR}\${ENERGY_LOG}" askHistory
    IfFileExists "$INSTDIR\${ENERGY_LOG}" askHistory keepHistory
askHistory:
    MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "$(RemoveHistory)" /SD IDNO IDNO keepHistory
    !macro HISTORY_FILES DIR
        Delete "${DIR}\${ENERGY_LOG}"
        Delete "${DIR}\${ENERGY_PENDING}"
        Delete "${DIR}\${ENERGY_PENDING}.tmp"
    !macroend
    !insertmacro HISTORY_FILES "${SETTINGS_DIR}"
    !insertmacro HISTORY_FILES "$INSTDIR"
    !macroundef HISTORY_FILES
keepHistory:
    ; Folders only when empty: whatever was kept, or the user put there, stays.
    RMDir "${SETTINGS_DIR}"
    RMDir "$APPDATA\Vornak"
    RMDir "$INSTDIR"
SectionEnd
