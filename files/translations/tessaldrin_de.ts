<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>AddDialog</name>
    <message>
        <source>Add item...</source>
        <translation>Eintrag hinzufügen...</translation>
    </message>
    <message>
        <source>&amp;Location:</source>
        <translation>&amp;Ziel:</translation>
    </message>
    <message>
        <source>&amp;Select...</source>
        <translation>Du&amp;rchsuchen...</translation>
    </message>
    <message>
        <source>&amp;Additional args:</source>
        <translation>Zusätzliche &amp;Argumente:</translation>
    </message>
    <message>
        <source>&amp;Title (optional):</source>
        <translation>&amp;Titel (optional):</translation>
    </message>
    <message>
        <source>Launch &amp;Method:</source>
        <translation>&amp;Startart:</translation>
    </message>
    <message>
        <source>Ma&amp;nual</source>
        <translation>Ma&amp;nuell</translation>
    </message>
    <message>
        <source>Sc&amp;heduled</source>
        <translation>&amp;Geplant</translation>
    </message>
    <message>
        <source>Start t&amp;ime:</source>
        <translation>Startz&amp;eit:</translation>
    </message>
    <message>
        <source>&amp;Program:</source>
        <translation>&amp;Programm:</translation>
    </message>
    <message>
        <source>&amp;File:</source>
        <translation>&amp;Datei:</translation>
    </message>
    <message>
        <source>Comman&amp;d:</source>
        <translation>&amp;Befehl:</translation>
    </message>
    <message>
        <source>&amp;Website/URL:</source>
        <translation>&amp;Website/URL:</translation>
    </message>
    <message>
        <source>Edit Item</source>
        <translation>Eintrag bearbeiten</translation>
    </message>
    <message>
        <source>&amp;Kind:</source>
        <translation>T&amp;yp:</translation>
    </message>
    <message>
        <source>Program</source>
        <translation>Programm</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Command</source>
        <translation>Befehl</translation>
    </message>
    <message>
        <source>Website</source>
        <translation>Website</translation>
    </message>
</context>
<context>
    <name>Config</name>
    <message>
        <source>it is not a regular file</source>
        <translation>es ist keine reguläre Datei</translation>
    </message>
    <message>
        <source>a folder is in its place</source>
        <translation>an dieser Stelle liegt ein Ordner</translation>
    </message>
    <message>
        <source>the list there could not be read (%1), so nothing is saved over it</source>
        <translation>die Liste dort konnte nicht gelesen werden (%1), daher wird nichts darüber gespeichert</translation>
    </message>
    <message>
        <source>could not move the damaged list aside to %1: %2</source>
        <translation>die beschädigte Liste konnte nicht nach %1 beiseitegelegt werden: %2</translation>
    </message>
</context>
<context>
    <name>InstanceGuard</name>
    <message>
        <source>the lock %1 cannot be taken</source>
        <translation>die Sperre %1 kann nicht gesetzt werden</translation>
    </message>
</context>
<context>
    <name>LauncherTableModel</name>
    <message>
        <source>Program</source>
        <translation>Programm</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Command</source>
        <translation>Befehl</translation>
    </message>
    <message>
        <source>Website</source>
        <translation>Website</translation>
    </message>
    <message>
        <source>Manual</source>
        <translation>Manuell</translation>
    </message>
    <message>
        <source>Scheduled</source>
        <translation>Geplant</translation>
    </message>
    <message>
        <source>A title cannot be empty; &apos;%1&apos; keeps its title</source>
        <translation>Ein Titel darf nicht leer sein; „%1“ behält seinen Titel</translation>
    </message>
    <message>
        <source>Another item already has the title &apos;%1&apos; and this location; &apos;%2&apos; keeps its title</source>
        <translation>Ein anderer Eintrag hat bereits den Titel „%1“ und dieses Ziel; „%2“ behält seinen Titel</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Titel</translation>
    </message>
    <message>
        <source>Item</source>
        <translation>Ziel</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Typ</translation>
    </message>
    <message>
        <source>Launch Method</source>
        <translation>Startart</translation>
    </message>
    <message>
        <source>Args</source>
        <translation>Argumente</translation>
    </message>
    <message>
        <source>Start Time</source>
        <translation>Startzeit</translation>
    </message>
</context>
<context>
    <name>ListTrust</name>
    <message>
        <source>If you trust it, run: %1</source>
        <translation>Wenn Sie der Liste vertrauen, führen Sie aus: %1</translation>
    </message>
    <message>
        <source>a folder is in its place</source>
        <translation>an dieser Stelle liegt ein Ordner</translation>
    </message>
    <message>
        <source>To start a new list, move it aside: %1</source>
        <translation>Um eine neue Liste anzulegen, verschieben Sie das Vorhandene: %1</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>es ist keine reguläre Datei</translation>
    </message>
    <message>
        <source>it belongs to another user (%1)</source>
        <translation>die Datei gehört einem anderen Benutzer (%1)</translation>
    </message>
    <message>
        <source>it can be changed by other users (mode %1)</source>
        <translation>die Datei kann von anderen Benutzern geändert werden (Modus %1)</translation>
    </message>
    <message>
        <source>its folder %1 belongs to another user (%2)</source>
        <translation>ihr Ordner %1 gehört einem anderen Benutzer (%2)</translation>
    </message>
    <message>
        <source>Keep the list in a folder of your own.</source>
        <translation>Legen Sie die Liste in einem eigenen Ordner ab.</translation>
    </message>
    <message>
        <source> (or, to keep it shared, chmod +t %1)</source>
        <translation> (oder, damit er geteilt bleibt: chmod +t %1)</translation>
    </message>
    <message>
        <source>its folder %1 can be changed by other users (mode %2)</source>
        <translation>ihr Ordner %1 kann von anderen Benutzern geändert werden (Modus %2)</translation>
    </message>
    <message>
        <source>Tessaldrin will not use %1: %2. %3</source>
        <translation>Tessaldrin verwendet %1 nicht: %2. %3</translation>
    </message>
    <message>
        <source>it is a link made by another user (%1)</source>
        <translation>es ist ein Link, den ein anderer Benutzer angelegt hat (%1)</translation>
    </message>
    <message>
        <source>If you did not expect it, remove it: %1</source>
        <translation>Falls Sie ihn nicht erwartet haben, entfernen Sie ihn: %1</translation>
    </message>
    <message>
        <source>it changed into a link while being read</source>
        <translation>die Datei wurde während des Lesens zu einem Link</translation>
    </message>
    <message>
        <source>Start the program again.</source>
        <translation>Starten Sie das Programm erneut.</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Tessaldrin</source>
        <translation>Tessaldrin</translation>
    </message>
    <message>
        <source>Add new file to launch.</source>
        <translation>Eine neue Datei zum Starten hinzufügen.</translation>
    </message>
    <message>
        <source>Fi&amp;le</source>
        <translation>Da&amp;tei</translation>
    </message>
    <message>
        <source>Add new program to launch.</source>
        <translation>Ein neues Programm zum Starten hinzufügen.</translation>
    </message>
    <message>
        <source>&amp;Program</source>
        <translation>&amp;Programm</translation>
    </message>
    <message>
        <source>Add new command to launch.</source>
        <translation>Einen neuen Befehl zum Starten hinzufügen.</translation>
    </message>
    <message>
        <source>&amp;Command</source>
        <translation>Be&amp;fehl</translation>
    </message>
    <message>
        <source>&amp;Remove Selected</source>
        <translation>Auswahl entfe&amp;rnen</translation>
    </message>
    <message>
        <source>Add new website to launch.</source>
        <translation>Eine neue Website zum Öffnen hinzufügen.</translation>
    </message>
    <message>
        <source>&amp;Website</source>
        <translation>&amp;Website</translation>
    </message>
    <message>
        <source>Hides Tessaldrin in the system tray.</source>
        <translation>Verbirgt Tessaldrin im Infobereich der Kontrollleiste.</translation>
    </message>
    <message>
        <source>Hide &amp;Tessaldrin</source>
        <translation>Tessaldrin &amp;ausblenden</translation>
    </message>
    <message>
        <source>Launches all &apos;manual&apos; items.</source>
        <translation>Startet alle Einträge mit der Startart „Manuell“.</translation>
    </message>
    <message>
        <source>&amp;One-Click Launch</source>
        <translation>Ein-&amp;Klick-Start</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>Ü&amp;ber Tessaldrin</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>&amp;Settings</source>
        <translation>&amp;Einstellungen</translation>
    </message>
    <message>
        <source>&amp;Index</source>
        <translation>&amp;Inhalt</translation>
    </message>
    <message>
        <source>&amp;Check for updates</source>
        <translation>Nach &amp;Updates suchen</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translation>&amp;Rückgängig</translation>
    </message>
    <message>
        <source>&amp;Item</source>
        <translation>&amp;Eintrag</translation>
    </message>
    <message>
        <source>&amp;Run Now</source>
        <translation>&amp;Jetzt starten</translation>
    </message>
    <message>
        <source>&amp;Edit Item...</source>
        <translation>Eintrag &amp;bearbeiten...</translation>
    </message>
    <message>
        <source>Re&amp;name</source>
        <translation>Umbe&amp;nennen</translation>
    </message>
    <message>
        <source>Open Containing &amp;Folder</source>
        <translation>Enthaltenden Ordner ö&amp;ffnen</translation>
    </message>
    <message>
        <source>&amp;Copy Location</source>
        <translation>Ziel &amp;kopieren</translation>
    </message>
    <message>
        <source>Move &amp;Up</source>
        <translation>Nach &amp;oben</translation>
    </message>
    <message>
        <source>Move &amp;Down</source>
        <translation>Nach &amp;unten</translation>
    </message>
    <message>
        <source>Remo&amp;ve</source>
        <translation>&amp;Entfernen</translation>
    </message>
    <message>
        <source>Started &apos;%1&apos;</source>
        <translation>„%1“ gestartet</translation>
    </message>
    <message>
        <source>Could not start &apos;%1&apos;: %2</source>
        <translation>„%1“ konnte nicht gestartet werden: %2</translation>
    </message>
    <message>
        <source>The folder of &apos;%1&apos; was not found</source>
        <translation>Der Ordner von „%1“ wurde nicht gefunden</translation>
    </message>
    <message>
        <source>No application to open the folder %1</source>
        <translation>Keine Anwendung zum Öffnen des Ordners %1</translation>
    </message>
    <message>
        <source>Removed &apos;%1&apos;</source>
        <translation>„%1“ entfernt</translation>
    </message>
    <message>
        <source>Restored &apos;%1&apos;</source>
        <translation>„%1“ wiederhergestellt</translation>
    </message>
    <message>
        <source>The item needs a location.</source>
        <translation>Der Eintrag braucht ein Ziel.</translation>
    </message>
    <message>
        <source>Another item already has the title &apos;%1&apos; and the location &apos;%2&apos;.</source>
        <translation>Ein anderer Eintrag hat bereits den Titel „%1“ und das Ziel „%2“.</translation>
    </message>
    <message>
        <source>Changed &apos;%1&apos;</source>
        <translation>„%1“ geändert</translation>
    </message>
    <message>
        <source>Scheduled start failed: %1: %2</source>
        <translation>Geplanter Start fehlgeschlagen: %1: %2</translation>
    </message>
    <message>
        <source>Scheduled start failed: %1: no application to open it</source>
        <translation>Geplanter Start fehlgeschlagen: %1: keine Anwendung zum Öffnen</translation>
    </message>
    <message>
        <source>no application to open it</source>
        <translation>keine Anwendung zum Öffnen</translation>
    </message>
    <message>
        <source>Tessaldrin Tray</source>
        <translation>Tessaldrin im Infobereich</translation>
    </message>
    <message>
        <source>&amp;One-click launch</source>
        <translation>&amp;Ein-Klick-Start</translation>
    </message>
    <message>
        <source>&amp;Show/Hide</source>
        <translation>&amp;Anzeigen/Ausblenden</translation>
    </message>
    <message>
        <source>Notice</source>
        <translation>Hinweis</translation>
    </message>
    <message>
        <source>Before adding any websites/URLs to Tessaldrin, click on &apos;File&apos;-&gt;&apos;Settings&apos; and select your preferred internet browser.</source>
        <translation>Bevor Sie Websites/URLs zu Tessaldrin hinzufügen, wählen Sie bitte unter „Datei“ → „Einstellungen“ Ihren bevorzugten Internet-Browser aus.</translation>
    </message>
    <message>
        <source>1 item</source>
        <translation>1 Eintrag</translation>
    </message>
    <message numerus="yes">
        <source>%n items</source>
        <translation>
            <numerusform>%n Eintrag</numerusform>
            <numerusform>%n Einträge</numerusform>
        </translation>
    </message>
    <message>
        <source>Another start of Tessaldrin on this list cannot be noticed: %1</source>
        <translation>Ein weiterer Start von Tessaldrin mit dieser Liste kann nicht bemerkt werden: %1</translation>
    </message>
    <message>
        <source>Stop One-Click Launch</source>
        <translation>Ein-Klick-Start anhalten</translation>
    </message>
    <message>
        <source>Stop one-click launch</source>
        <translation>Ein-Klick-Start anhalten</translation>
    </message>
    <message>
        <source>Starting %1 of %2: %3</source>
        <translation>Starte %1 von %2: %3</translation>
    </message>
    <message>
        <source>Starting %1-%2 of %3: %4</source>
        <translation>Starte %1–%2 von %3: %4</translation>
    </message>
    <message>
        <source>Could not start %1: %2</source>
        <translation>%1 konnte nicht gestartet werden: %2</translation>
    </message>
    <message>
        <source>One-click launch is already running</source>
        <translation>Der Ein-Klick-Start läuft bereits</translation>
    </message>
    <message>
        <source>Help file not found</source>
        <translation>Hilfedatei nicht gefunden</translation>
    </message>
    <message>
        <source>No application to open the help file %1</source>
        <translation>Keine Anwendung zum Öffnen der Hilfedatei %1</translation>
    </message>
    <message>
        <source>Checking for updates...</source>
        <translation>Suche nach Updates...</translation>
    </message>
    <message>
        <source>Check for updates</source>
        <translation>Nach Updates suchen</translation>
    </message>
    <message>
        <source>The update check could not be loaded: %1</source>
        <translation>Die Update-Prüfung konnte nicht geladen werden: %1</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über Tessaldrin</translation>
    </message>
    <message>
        <source>The list in %1 could not be read completely; the damaged list was kept in %2</source>
        <translation>Die Liste in %1 konnte nicht vollständig gelesen werden; die beschädigte Liste wurde als %2 aufbewahrt</translation>
    </message>
    <message>
        <source>Could not read the list %1: %2; changes are not saved there</source>
        <translation>Die Liste %1 konnte nicht gelesen werden: %2; Änderungen werden dort nicht gespeichert</translation>
    </message>
    <message>
        <source>Could not save the list to %1: %2</source>
        <translation>Die Liste konnte nicht in %1 gespeichert werden: %2</translation>
    </message>
    <message>
        <source>every name for it is taken</source>
        <translation>alle Namen dafür sind schon vergeben</translation>
    </message>
    <message>
        <source>the folder could not be made</source>
        <translation>der Ordner konnte nicht angelegt werden</translation>
    </message>
    <message>
        <source>The list was saved to %1 instead. To use it, copy it over %2.</source>
        <translation>Die Liste wurde stattdessen in %1 gespeichert. Um sie zu verwenden, kopieren Sie sie über %2.</translation>
    </message>
    <message>
        <source>It could not be saved to %1 either: %2</source>
        <translation>Auch in %1 konnte sie nicht gespeichert werden: %2</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
</context>
<context>
    <name>Platform</name>
    <message>
        <source>no platform installed to start it</source>
        <translation>keine Plattform zum Starten eingerichtet</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>no %1 given</source>
        <translation>%1 nicht angegeben</translation>
    </message>
    <message>
        <source>%1 not found: %2</source>
        <translation>%1 nicht gefunden: %2</translation>
    </message>
    <message>
        <source>not executable: %1</source>
        <translation>nicht ausführbar: %1</translation>
    </message>
    <message>
        <source>working folder missing: %1</source>
        <translation>Arbeitsordner fehlt: %1</translation>
    </message>
    <message>
        <source>no application to open this %1</source>
        <translation>keine Anwendung zum Öffnen dieser %1</translation>
    </message>
    <message>
        <source>could not be started: %1</source>
        <translation>konnte nicht gestartet werden: %1</translation>
    </message>
    <message>
        <source>could not be started: %1 (%2)</source>
        <translation>konnte nicht gestartet werden: %1 (%2)</translation>
    </message>
    <message>
        <source>command interpreter</source>
        <translation>Befehlsinterpreter</translation>
    </message>
    <message>
        <source>program</source>
        <translation>Programm</translation>
    </message>
    <message>
        <source>file</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>unknown item type %1</source>
        <translation>unbekannter Eintragstyp %1</translation>
    </message>
    <message>
        <source>browser</source>
        <translation>Browser</translation>
    </message>
    <message>
        <source>no browser chosen in the settings</source>
        <translation>kein Browser in den Einstellungen gewählt</translation>
    </message>
    <message>
        <source>script host</source>
        <translation>Skript-Host</translation>
    </message>
    <message>
        <source>could not write %1</source>
        <translation>%1 konnte nicht geschrieben werden</translation>
    </message>
    <message>
        <source>One-click launch stopped after %1 of %2 items</source>
        <translation>Ein-Klick-Start nach %1 von %2 angehalten</translation>
    </message>
    <message>
        <source>One-click launch stopped after %1 of %2 items; %3 could not be started</source>
        <translation>Ein-Klick-Start nach %1 von %2 angehalten; nicht gestartet: %3</translation>
    </message>
    <message>
        <source>Nothing to start: the list has no manual items</source>
        <translation>Nichts zu starten: Die Liste hat keine manuellen Einträge</translation>
    </message>
    <message>
        <source>One-click launch activated!</source>
        <translation>Ein-Klick-Start ausgeführt!</translation>
    </message>
    <message>
        <source>One-click launch: %1 of %2 items could not be started</source>
        <translation>Ein-Klick-Start: %1 von %2 nicht gestartet</translation>
    </message>
    <message>
        <source>%1 of %2 items could not be started:</source>
        <translation>%1 von %2 nicht gestartet:</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>und %1 weitere</translation>
    </message>
</context>
<context>
    <name>QuellmarkUpdater</name>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Update information could not be found, make sure you are connected to the internet.</source>
        <translation>Es wurden keine Update-Informationen gefunden. Bitte prüfen Sie Ihre Internetverbindung.</translation>
    </message>
    <message>
        <source>Notice</source>
        <translation>Hinweis</translation>
    </message>
    <message>
        <source>Your %1 is up-to-date.</source>
        <translation>%1 ist auf dem neuesten Stand.</translation>
    </message>
    <message>
        <source>An update has been found for %1.
Would you like to download it now?
The application will be updated to v%2.</source>
        <translation>Für %1 ist ein Update verfügbar.
Möchten Sie es jetzt herunterladen?
Die Anwendung wird auf v%2 aktualisiert.</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>Tessaldrin Settings</source>
        <translation>Tessaldrin-Einstellungen</translation>
    </message>
    <message>
        <source>Internet &amp;Browser:</source>
        <translation>Internet-&amp;Browser:</translation>
    </message>
    <message>
        <source>&amp;Select...</source>
        <translation>Du&amp;rchsuchen...</translation>
    </message>
    <message>
        <source>Browser t&amp;ype:</source>
        <translation>Browser&amp;typ:</translation>
    </message>
    <message>
        <source>&amp;Firefox</source>
        <translation>&amp;Firefox</translation>
    </message>
    <message>
        <source>&amp;Internet Explorer</source>
        <translation>&amp;Internet Explorer</translation>
    </message>
    <message>
        <source>S&amp;econds between one-click launches (increase for slower computers):</source>
        <translation>S&amp;ekunden Pause zwischen den Starts beim Ein-Klick-Start (auf langsameren Computern erhöhen):</translation>
    </message>
    <message>
        <source>&amp;Default browser</source>
        <translation>&amp;Standardbrowser</translation>
    </message>
    <message>
        <source>Notice</source>
        <translation>Hinweis</translation>
    </message>
    <message>
        <source>Mozilla Firefox could not be detected, please select it&apos;s install location.</source>
        <translation>Mozilla Firefox wurde nicht gefunden. Bitte wählen Sie den Installationsort aus.</translation>
    </message>
    <message>
        <source>Internet Explorer could not be detected, please select it&apos;s install location.</source>
        <translation>Internet Explorer wurde nicht gefunden. Bitte wählen Sie den Installationsort aus.</translation>
    </message>
</context>
<context>
    <name>UpdateCheck</name>
    <message>
        <source>%1 is missing.</source>
        <translation>%1 fehlt.</translation>
    </message>
    <message>
        <source>%1 is not this version&apos;s update check.</source>
        <translation>%1 ist nicht die Update-Prüfung dieser Version.</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Waiting for the one-click launch on %1 to finish</source>
        <translation>Warte auf das Ende des Ein-Klick-Starts in %1</translation>
    </message>
    <message>
        <source>Tessaldrin is already running on %1 but does not answer. If no Tessaldrin runs on this list, remove its lock: rm &apos;%2&apos;</source>
        <translation>Tessaldrin läuft bereits mit %1, antwortet aber nicht. Wenn kein Tessaldrin mit dieser Liste läuft, entfernen Sie die Sperre: rm &apos;%2&apos;</translation>
    </message>
    <message>
        <source>Tessaldrin on %1 is still busy with a one-click launch or with closing; start it again once that is over.</source>
        <translation>Tessaldrin mit %1 ist noch mit einem Ein-Klick-Start oder dem Beenden beschäftigt; starten Sie es erneut, sobald das vorbei ist.</translation>
    </message>
</context>
</TS>
