; The Windows installer: Fennotra.exe, a Start menu entry, an entry in the
; installed programs with its uninstaller, and "Open with" for .txt lists.
; Built by app/windows/CMakeLists.txt:
;   makensis -DEXE=Fennotra.exe -DOUTFILE=Fennotra-<version>-setup.exe Fennotra.nsi
;
; Installs for the current user, with no administrator rights asked of anyone
; who has none; run with administrator rights (or /AllUsers) it installs for
; all users, /CurrentUser keeps it to the current user. Silent with /S.

Unicode true
; Fennotra.exe is 64-bit only; a 64-bit installer also sees the 64-bit
; registry and Program Files as they are.
Target amd64-unicode
SetCompressor /SOLID lzma

!ifndef EXE | OUTFILE
    !error "give -DEXE=path\to\Fennotra.exe -DOUTFILE=setup.exe"
!endif

; The version is the program's own version block's.
!getdllversion "${EXE}" FENNOTRA_VERSION_
!define VERSION "${FENNOTRA_VERSION_1}.${FENNOTRA_VERSION_2}.${FENNOTRA_VERSION_3}.${FENNOTRA_VERSION_4}"
!define PRODUCT "Karvelund flytta bilder"
!define PUBLISHER "Karvelund"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Fennotra"
!define LINK "$SMPROGRAMS\${PRODUCT}.lnk"
!define PROGID "Fennotra.List"

; "Highest": no question for a user without administrator rights (a per-user
; install); an administrator is asked to elevate and installs for all users.
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_INSTDIR "Fennotra"
!define MULTIUSER_USE_PROGRAMFILES64
!include MultiUser.nsh
!include MUI2.nsh
!include FileFunc.nsh

Name "${PRODUCT}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"
ManifestDPIAware true

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "Fennotra"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (C) ${PUBLISHER}"

!define MUI_ICON "${__FILEDIR__}\fennotra.ico"
!define MUI_UNICON "${__FILEDIR__}\fennotra.ico"
!define MUI_FINISHPAGE_RUN "$INSTDIR\Fennotra.exe"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; The window speaks Swedish; the installer does too unless Windows speaks
; English.
!insertmacro MUI_LANGUAGE "Swedish"
!insertmacro MUI_LANGUAGE "English"

Function .onInit
    !insertmacro MULTIUSER_INIT
FunctionEnd

Function un.onInit
    !insertmacro MULTIUSER_UNINIT
FunctionEnd

Section
    SetOutPath "$INSTDIR"
    File "/oname=Fennotra.exe" "${EXE}"
    WriteUninstaller "$INSTDIR\Uninstall.exe"
    CreateShortcut "${LINK}" "$INSTDIR\Fennotra.exe"

    ; SHCTX is HKCU or HKLM as the install is for one user or all.
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Fennotra.exe,0"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    ; The uninstaller is told the mode, so that it cleans the same hive.
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" \
        '"$INSTDIR\Uninstall.exe" /$MultiUser.InstallMode'
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" \
        '"$INSTDIR\Uninstall.exe" /S /$MultiUser.InstallMode'
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "VersionMajor" ${FENNOTRA_VERSION_1}
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "VersionMinor" ${FENNOTRA_VERSION_2}
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0

    ; "Open with" for .txt lists: offered beside the default program, which
    ; stays what it was.
    WriteRegStr SHCTX "Software\Classes\${PROGID}" "" "${PRODUCT}"
    WriteRegStr SHCTX "Software\Classes\${PROGID}\DefaultIcon" "" "$INSTDIR\Fennotra.exe,0"
    WriteRegStr SHCTX "Software\Classes\${PROGID}\shell\open\command" "" \
        '"$INSTDIR\Fennotra.exe" "%1"'
    WriteRegNone SHCTX "Software\Classes\.txt\OpenWithProgids" "${PROGID}"
    WriteRegStr SHCTX "Software\Classes\Applications\Fennotra.exe" "FriendlyAppName" "${PRODUCT}"
    WriteRegStr SHCTX "Software\Classes\Applications\Fennotra.exe\SupportedTypes" ".txt" ""
    WriteRegStr SHCTX "Software\Classes\Applications\Fennotra.exe\shell\open\command" "" \
        '"$INSTDIR\Fennotra.exe" "%1"'
    ; SHCNE_ASSOCCHANGED: Explorer reads the associations again.
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

Section "Uninstall"
    Delete "$INSTDIR\Fennotra.exe"
    Delete "$INSTDIR\Uninstall.exe"
    ; Only if empty: a folder the user chose may hold more.
    RMDir "$INSTDIR"
    Delete "${LINK}"

    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
    DeleteRegKey SHCTX "Software\Classes\${PROGID}"
    DeleteRegKey SHCTX "Software\Classes\Applications\Fennotra.exe"
    ; .txt belongs to others too: only our value goes, and the keys only when
    ; nothing else is left in them.
    DeleteRegValue SHCTX "Software\Classes\.txt\OpenWithProgids" "${PROGID}"
    DeleteRegKey /IfEmpty SHCTX "Software\Classes\.txt\OpenWithProgids"
    DeleteRegKey /IfEmpty SHCTX "Software\Classes\.txt"
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd
