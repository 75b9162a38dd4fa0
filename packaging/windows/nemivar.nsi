# SPDX-FileCopyrightText: 2026 The Nemivar developers
#
# SPDX-License-Identifier: MIT

; The Windows installer of Nemivar (NSIS 3, built with makensis on Debian):
;
;   makensis -DVERSION=1.0 -DPUBLISHER=<name> -DCOPYRIGHT=<text>
;            -DSTAGE=<folder with the programs> -DICON=<nemivar.ico>
;            -DOUTFILE=<setup.exe> nemivar.nsi
;
; PUBLISHER and COPYRIGHT are the names the programs' version resources and
; the packages give (cmake/Packaging.cmake).
;
; Installs nemivar.exe, nemivar-cli.exe and the read-me into Program Files,
; adds a Start-menu entry and an uninstaller, and offers Nemivar under "Open
; with" for .exe, .dll and .ico files without changing what opening them does.
; The uninstaller removes every file and registry entry the installer made,
; also the keys it had to create on the way, and nothing that was there before.
; /S installs or uninstalls silently; /D=<folder> picks another folder.

Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

!define PRODUCT "Nemivar"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Nemivar"
!define CLASSES "Software\Classes"
!define PROGID "Nemivar.IconSource"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1041 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1041 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1041 "FileDescription" "アイコン抽出＆保存ソフト Nemivar セットアップ"
VIAddVersionKey /LANG=1041 "FileVersion" "${VERSION}.0.0"
VIAddVersionKey /LANG=1041 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1041 "LegalCopyright" "${COPYRIGHT}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\nemivar.exe"
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Japanese"

; Sets $R9 to 1 when HKLM\<key> exists, else to 0 (RegOpenKeyExW with
; KEY_READ; a key without subkeys or values exists too).
!macro KeyExists KEY
  System::Call 'advapi32::RegOpenKeyExW(p 0x80000002, w "${KEY}", i 0, i 0x20019, *p .R8) i .R9'
  ${If} $R9 == 0
    System::Call 'advapi32::RegCloseKey(p R8)'
    StrCpy $R9 1
  ${Else}
    StrCpy $R9 0
  ${EndIf}
!macroend

; Install: remembers in the uninstall entry (value Made<ID>) that HKLM\<key>
; is made by this installer, so that the uninstaller can take it away again.
!macro NoteMadeKey KEY ID
  !insertmacro KeyExists "${KEY}"
  ${If} $R9 == 0
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "Made${ID}" 1
  ${EndIf}
!macroend

; Uninstall: deletes HKLM\<key> when the installer made it and it is empty:
; no subkeys and no values, the default value (whose name is empty) counted
; too, as RegQueryInfoKeyW counts them. What others put there since stays.
!macro RemoveMadeKey KEY ID
  ReadRegDWORD $R8 HKLM "${UNINSTALL_KEY}" "Made${ID}"
  ${If} $R8 == 1
    System::Call 'advapi32::RegOpenKeyExW(p 0x80000002, w "${KEY}", i 0, i 0x20019, *p .R5) i .R9'
    ${If} $R9 == 0
      StrCpy $R7 ""
      StrCpy $R6 ""
      System::Call 'advapi32::RegQueryInfoKeyW(p R5, p 0, p 0, p 0, *i .R7, p 0, p 0, *i .R6, p 0, p 0, p 0, p 0) i .R9'
      System::Call 'advapi32::RegCloseKey(p R5)'
      ${If} $R9 == 0
      ${AndIf} $R7 == 0
      ${AndIf} $R6 == 0
        DeleteRegKey HKLM "${KEY}"
      ${EndIf}
    ${EndIf}
  ${EndIf}
!macroend

Section "Nemivar"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${STAGE}\nemivar.exe"
  File "${STAGE}\nemivar-cli.exe"
  File "${STAGE}\README.txt"
  File "${STAGE}\LICENSE.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\nemivar.exe" "" "$INSTDIR\nemivar.exe" 0 \
    "" "" "アイコン抽出＆保存ソフト"

  ; First note which keys are missing, then write.
  !insertmacro NoteMadeKey "${CLASSES}\Applications" Applications
  !insertmacro NoteMadeKey "${CLASSES}\.exe" Exe
  !insertmacro NoteMadeKey "${CLASSES}\.exe\OpenWithProgids" ExeOpenWith
  !insertmacro NoteMadeKey "${CLASSES}\.dll" Dll
  !insertmacro NoteMadeKey "${CLASSES}\.dll\OpenWithProgids" DllOpenWith
  !insertmacro NoteMadeKey "${CLASSES}\.ico" Ico
  !insertmacro NoteMadeKey "${CLASSES}\.ico\OpenWithProgids" IcoOpenWith

  ; "Open with": the application and a file type of its own, offered for the
  ; three extensions; their own default value (what opening does) is left alone.
  WriteRegStr HKLM "${CLASSES}\Applications\nemivar.exe" "FriendlyAppName" "${PRODUCT}"
  WriteRegStr HKLM "${CLASSES}\Applications\nemivar.exe\DefaultIcon" "" "$INSTDIR\nemivar.exe,0"
  WriteRegStr HKLM "${CLASSES}\Applications\nemivar.exe\shell\open\command" "" '"$INSTDIR\nemivar.exe" "%1"'
  WriteRegStr HKLM "${CLASSES}\Applications\nemivar.exe\SupportedTypes" ".exe" ""
  WriteRegStr HKLM "${CLASSES}\Applications\nemivar.exe\SupportedTypes" ".dll" ""
  WriteRegStr HKLM "${CLASSES}\Applications\nemivar.exe\SupportedTypes" ".ico" ""
  WriteRegStr HKLM "${CLASSES}\${PROGID}" "" "Nemivar でアイコンを表示"
  WriteRegStr HKLM "${CLASSES}\${PROGID}" "FriendlyTypeName" "${PRODUCT}"
  WriteRegStr HKLM "${CLASSES}\${PROGID}\DefaultIcon" "" "$INSTDIR\nemivar.exe,0"
  WriteRegStr HKLM "${CLASSES}\${PROGID}\shell\open\command" "" '"$INSTDIR\nemivar.exe" "%1"'
  WriteRegNone HKLM "${CLASSES}\.exe\OpenWithProgids" "${PROGID}"
  WriteRegNone HKLM "${CLASSES}\.dll\OpenWithProgids" "${PROGID}"
  WriteRegNone HKLM "${CLASSES}\.ico\OpenWithProgids" "${PROGID}"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} ${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\nemivar.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; The size that Apps / Programs and Features show, in KiB.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"

  ; SHCNE_ASSOCCHANGED: the shell reads the associations again.
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$INSTDIR\nemivar.exe"
  Delete "$INSTDIR\nemivar-cli.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: icon files saved here by the user stay.
  RMDir "$INSTDIR"

  DeleteRegValue HKLM "${CLASSES}\.exe\OpenWithProgids" "${PROGID}"
  DeleteRegValue HKLM "${CLASSES}\.dll\OpenWithProgids" "${PROGID}"
  DeleteRegValue HKLM "${CLASSES}\.ico\OpenWithProgids" "${PROGID}"
  DeleteRegKey HKLM "${CLASSES}\${PROGID}"
  DeleteRegKey HKLM "${CLASSES}\Applications\nemivar.exe"
  ; Innermost first.
  !insertmacro RemoveMadeKey "${CLASSES}\.exe\OpenWithProgids" ExeOpenWith
  !insertmacro RemoveMadeKey "${CLASSES}\.exe" Exe
  !insertmacro RemoveMadeKey "${CLASSES}\.dll\OpenWithProgids" DllOpenWith
  !insertmacro RemoveMadeKey "${CLASSES}\.dll" Dll
  !insertmacro RemoveMadeKey "${CLASSES}\.ico\OpenWithProgids" IcoOpenWith
  !insertmacro RemoveMadeKey "${CLASSES}\.ico" Ico
  !insertmacro RemoveMadeKey "${CLASSES}\Applications" Applications
  DeleteRegKey HKLM "${UNINSTALL_KEY}"

  ; The uninstaller runs from a copy in the user's temporary folder, which it
  ; deletes at the next restart; its folder goes with it.
  RMDir /REBOOTOK "$EXEDIR"

  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd
