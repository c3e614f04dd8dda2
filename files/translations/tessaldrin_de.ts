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
    <message>
        <source>Options</source>
        <translation>Optionen</translation>
    </message>
    <message>
        <source>Ena&amp;bled</source>
        <translation>A&amp;ktiviert</translation>
    </message>
    <message>
        <source>A disabled item is passed over by one-click launch and the scheduler; Run Now still starts it.</source>
        <translation>Ein deaktivierter Eintrag wird beim Ein-Klick-Start und vom Zeitplan übergangen; mit „Jetzt starten“ lässt er sich trotzdem starten.</translation>
    </message>
    <message>
        <source>Da&amp;ys:</source>
        <translation>Wo&amp;chentage:</translation>
    </message>
    <message>
        <source>Catch &amp;up missed starts</source>
        <translation>Verpasste Starts nac&amp;hholen</translation>
    </message>
    <message>
        <source>A start missed while the computer was off or asleep is made once, later.</source>
        <translation>Ein Start, der verpasst wurde, während der Computer aus war oder schlief, wird später einmal nachgeholt.</translation>
    </message>
    <message>
        <source>Global pause</source>
        <translation>Allgemeine Pause</translation>
    </message>
    <message>
        <source> s</source>
        <translation> s</translation>
    </message>
    <message>
        <source>Paus&amp;e after:</source>
        <translation>Pa&amp;use danach:</translation>
    </message>
    <message>
        <source>Skip if already runnin&amp;g</source>
        <translation>Nicht starten, wenn es schon &amp;läuft</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Nichts</translation>
    </message>
    <message>
        <source>Window</source>
        <translation>Fenster</translation>
    </message>
    <message>
        <source>Network</source>
        <translation>Netzwerk</translation>
    </message>
    <message>
        <source>Window: one-click launch goes on once the program shows a window. Network: it waits for the network before starting the item.</source>
        <translation>Fenster: Der Ein-Klick-Start geht weiter, sobald das Programm ein Fenster zeigt. Netzwerk: Er wartet vor dem Start des Eintrags, bis das Netzwerk verbunden ist.</translation>
    </message>
    <message>
        <source>Wait fo&amp;r:</source>
        <translation>Warten au&amp;f:</translation>
    </message>
    <message>
        <source>Ma&amp;x. wait:</source>
        <translation>Ma&amp;x. Wartezeit:</translation>
    </message>
    <message>
        <source>A scheduled item needs at least one day. To keep it from starting for a while, clear Enabled instead.</source>
        <translation>Ein geplanter Eintrag braucht mindestens einen Wochentag. Soll er eine Zeit lang nicht starten, entfernen Sie stattdessen das Häkchen bei „Aktiviert“.</translation>
    </message>
</context>
<context>
    <name>Autostart</name>
    <message>
        <source>Starts Tessaldrin in the tray with the list in %1</source>
        <translation>Startet Tessaldrin im Infobereich mit der Liste in %1</translation>
    </message>
    <message>
        <source>the name of %1 holds a control character, which a start at login cannot carry; move the list to a folder with a plain name</source>
        <translation>der Name von %1 enthält ein Steuerzeichen, das ein Start beim Anmelden nicht weitergeben kann; legen Sie die Liste in einen Ordner mit einem einfachen Namen</translation>
    </message>
    <message>
        <source>the folder %1 could not be made</source>
        <translation>der Ordner %1 konnte nicht angelegt werden</translation>
    </message>
    <message>
        <source>%1 is a folder</source>
        <translation>%1 ist ein Ordner</translation>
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
    <name>DesktopWatch</name>
    <message>
        <source>windows cannot be watched on the %1 platform</source>
        <translation>auf der Plattform %1 lassen sich Fenster nicht beobachten</translation>
    </message>
    <message>
        <source>current</source>
        <translation>(ohne Namen)</translation>
    </message>
    <message>
        <source>no connection to the X display %1</source>
        <translation>keine Verbindung zum X-Display %1</translation>
    </message>
    <message>
        <source>the window manager does not list its windows</source>
        <translation>der Fenstermanager gibt keine Liste seiner Fenster bekannt</translation>
    </message>
    <message>
        <source>this build cannot talk to the X server</source>
        <translation>diese Version kann nicht mit dem X-Server sprechen</translation>
    </message>
    <message>
        <source>there is no system bus</source>
        <translation>es gibt keinen Systembus</translation>
    </message>
    <message>
        <source>NetworkManager is not running</source>
        <translation>NetworkManager läuft nicht</translation>
    </message>
    <message>
        <source>NetworkManager did not tell its state: %1</source>
        <translation>NetworkManager hat seinen Zustand nicht mitgeteilt: %1</translation>
    </message>
</context>
<context>
    <name>InstanceGuard</name>
    <message>
        <source>the lock %1 cannot be taken</source>
        <translation>die Sperre %1 kann nicht gesetzt werden</translation>
    </message>
    <message>
        <source>the runtime folder %1 is not private to this user; </source>
        <translation>der Laufzeitordner %1 gehört nicht diesem Benutzer allein; </translation>
    </message>
    <message>
        <source>there is no home folder to keep a private folder in</source>
        <translation>es gibt keinen Persönlichen Ordner, in dem ein privater Ordner liegen könnte</translation>
    </message>
    <message>
        <source>%1 is not a folder private to this user</source>
        <translation>%1 ist kein Ordner, der diesem Benutzer allein gehört</translation>
    </message>
    <message>
        <source>Tessaldrin cannot start on %1: a folder sits where its lock belongs, %2. Move it away, then start Tessaldrin again: mv %3 %4</source>
        <translation>Tessaldrin kann mit %1 nicht starten: Wo seine Sperre hingehört, liegt ein Ordner, %2. Verschieben Sie ihn und starten Sie Tessaldrin dann erneut: mv %3 %4</translation>
    </message>
    <message>
        <source>a named pipe</source>
        <translation>eine benannte Pipe</translation>
    </message>
    <message>
        <source>a socket</source>
        <translation>ein Socket</translation>
    </message>
    <message>
        <source>a device file</source>
        <translation>eine Gerätedatei</translation>
    </message>
    <message>
        <source>a link that cannot be removed</source>
        <translation>ein Link, der sich nicht entfernen lässt</translation>
    </message>
    <message>
        <source>Tessaldrin cannot start on %1: %2 should be its lock file but is %3. Remove it, then start Tessaldrin again: rm %4</source>
        <translation>Tessaldrin kann mit %1 nicht starten: %2 sollte seine Sperrdatei sein, ist aber %3. Entfernen Sie sie und starten Sie Tessaldrin dann erneut: rm %4</translation>
    </message>
    <message>
        <source>Tessaldrin on the computer %2 (process %3) holds the list %1 and does not answer. If it no longer runs there, remove its lock: rm %4</source>
        <translation>Tessaldrin auf dem Computer %2 (Prozess %3) hält die Liste %1 und antwortet nicht. Wenn es dort nicht mehr läuft, entfernen Sie seine Sperre: rm %4</translation>
    </message>
    <message>
        <source>Tessaldrin is already running on %1 (process %2) but does not answer. If it hangs, end it, then start Tessaldrin again: kill %2</source>
        <translation>Tessaldrin läuft bereits mit %1 (Prozess %2), antwortet aber nicht. Wenn es hängt, beenden Sie es und starten Sie Tessaldrin dann erneut: kill %2</translation>
    </message>
    <message>
        <source>The lock %2 of the list %1 names no program, but process %3 keeps it locked. End that process, then start Tessaldrin again: kill %3</source>
        <translation>Die Sperre %2 der Liste %1 nennt kein Programm, aber Prozess %3 hält sie gesperrt. Beenden Sie diesen Prozess und starten Sie Tessaldrin dann erneut: kill %3</translation>
    </message>
    <message>
        <source>Tessaldrin is already running on %1 but does not answer. If no Tessaldrin runs on this list, remove its lock: rm %2</source>
        <translation>Tessaldrin läuft bereits mit %1, antwortet aber nicht. Wenn kein Tessaldrin mit dieser Liste läuft, entfernen Sie die Sperre: rm %2</translation>
    </message>
</context>
<context>
    <name>ItemOptionsFile</name>
    <message>
        <source>The items&apos; options in %1 were written by a newer version of Tessaldrin (%2); the items run with their defaults, and the file is left as it is.</source>
        <translation>Die Optionen der Einträge in %1 stammen von einer neueren Version von Tessaldrin (%2); die Einträge laufen mit ihren Standardwerten, und die Datei bleibt unverändert.</translation>
    </message>
    <message>
        <source>The items&apos; options in %1 are not used: %2. The items run with their defaults, and the file is left as it is.</source>
        <translation>Die Optionen der Einträge in %1 werden nicht verwendet: %2. Die Einträge laufen mit ihren Standardwerten, und die Datei bleibt unverändert.</translation>
    </message>
    <message>
        <source>an entry of &quot;items&quot; is not an object</source>
        <translation>ein Eintrag in „items“ ist kein Objekt</translation>
    </message>
    <message>
        <source>an entry of &quot;items&quot; has no text &quot;title&quot; and &quot;location&quot;</source>
        <translation>ein Eintrag in „items“ hat keinen Text „title“ und „location“</translation>
    </message>
    <message>
        <source>the value of &quot;%1&quot; of the entry %2 is not understood</source>
        <translation>der Wert von „%1“ im Eintrag %2 ist unverständlich</translation>
    </message>
    <message>
        <source>it is far too large for an options file</source>
        <translation>sie ist für eine Optionsdatei viel zu groß</translation>
    </message>
    <message>
        <source>it is not valid JSON (%1 at byte %2)</source>
        <translation>sie ist kein gültiges JSON (%1 bei Byte %2)</translation>
    </message>
    <message>
        <source>it holds no JSON object</source>
        <translation>sie enthält kein JSON-Objekt</translation>
    </message>
    <message>
        <source>its &quot;format&quot; is not &quot;%1&quot;</source>
        <translation>ihr Wert „format“ ist nicht „%1“</translation>
    </message>
    <message>
        <source>its &quot;version&quot; is not understood</source>
        <translation>ihr Wert „version“ ist unverständlich</translation>
    </message>
    <message>
        <source>version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>its &quot;items&quot; is not a list</source>
        <translation>ihr Wert „items“ ist keine Liste</translation>
    </message>
    <message>
        <source>it is a link</source>
        <translation>sie ist ein Link</translation>
    </message>
    <message>
        <source>The items&apos; options in %1 were written by a newer version of Tessaldrin (%2); the items keep the options last read from it (copied to %3), and the file is left as it is.</source>
        <translation>Die Optionen der Einträge in %1 stammen von einer neueren Version von Tessaldrin (%2); die Einträge behalten die zuletzt daraus gelesenen Optionen (kopiert nach %3), und die Datei bleibt unverändert.</translation>
    </message>
    <message>
        <source>The items&apos; options in %1 were written by a newer version of Tessaldrin (%2); the items keep the options last read from it, and the file is left as it is.</source>
        <translation>Die Optionen der Einträge in %1 stammen von einer neueren Version von Tessaldrin (%2); die Einträge behalten die zuletzt daraus gelesenen Optionen, und die Datei bleibt unverändert.</translation>
    </message>
    <message>
        <source>The items&apos; options in %1 are not used: %2. The items keep the options last read from it (copied to %3), and the file is left as it is.</source>
        <translation>Die Optionen der Einträge in %1 werden nicht verwendet: %2. Die Einträge behalten die zuletzt daraus gelesenen Optionen (kopiert nach %3), und die Datei bleibt unverändert.</translation>
    </message>
    <message>
        <source>The items&apos; options in %1 are not used: %2. The items keep the options last read from it, and the file is left as it is.</source>
        <translation>Die Optionen der Einträge in %1 werden nicht verwendet: %2. Die Einträge behalten die zuletzt daraus gelesenen Optionen, und die Datei bleibt unverändert.</translation>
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
    <message>
        <source>Mon</source>
        <translation>Mo</translation>
    </message>
    <message>
        <source>Tue</source>
        <translation>Di</translation>
    </message>
    <message>
        <source>Wed</source>
        <translation>Mi</translation>
    </message>
    <message>
        <source>Thu</source>
        <translation>Do</translation>
    </message>
    <message>
        <source>Fri</source>
        <translation>Fr</translation>
    </message>
    <message>
        <source>Sat</source>
        <translation>Sa</translation>
    </message>
    <message>
        <source>Sun</source>
        <translation>So</translation>
    </message>
    <message>
        <source>%1-%2</source>
        <translation>%1–%2</translation>
    </message>
    <message>
        <source>no days</source>
        <translation>an keinem Tag</translation>
    </message>
    <message>
        <source>, </source>
        <translation>, </translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation>%1, %2</translation>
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
    <message>
        <source>it can be changed by other users (mode %1; its group %2 is also the primary group of %3)</source>
        <translation>die Datei kann von anderen Benutzern geändert werden (Modus %1; ihre Gruppe %2 ist auch die primäre Gruppe von %3)</translation>
    </message>
    <message>
        <source>it can be changed by other users (mode %1) unless its group %2 is yours alone, which cannot be told: the user database cannot be listed</source>
        <translation>die Datei kann von anderen Benutzern geändert werden (Modus %1), es sei denn, ihre Gruppe %2 gehört Ihnen allein, was sich nicht feststellen lässt: die Benutzerdatenbank lässt sich nicht auflisten</translation>
    </message>
    <message>
        <source>it can be changed by other users (ACL entry %1)</source>
        <translation>die Datei kann von anderen Benutzern geändert werden (ACL-Eintrag %1)</translation>
    </message>
    <message>
        <source>it can be changed by other users (ACL entries %1)</source>
        <translation>die Datei kann von anderen Benutzern geändert werden (ACL-Einträge %1)</translation>
    </message>
    <message>
        <source>its access control list cannot be read (%1)</source>
        <translation>ihre Zugriffssteuerungsliste kann nicht gelesen werden (%1)</translation>
    </message>
    <message>
        <source>its folder %1 can be changed by other users (mode %2; its group %3 is also the primary group of %4)</source>
        <translation>ihr Ordner %1 kann von anderen Benutzern geändert werden (Modus %2; seine Gruppe %3 ist auch die primäre Gruppe von %4)</translation>
    </message>
    <message>
        <source>its folder %1 can be changed by other users (mode %2) unless its group %3 is yours alone, which cannot be told: the user database cannot be listed</source>
        <translation>ihr Ordner %1 kann von anderen Benutzern geändert werden (Modus %2), es sei denn, seine Gruppe %3 gehört Ihnen allein, was sich nicht feststellen lässt: die Benutzerdatenbank lässt sich nicht auflisten</translation>
    </message>
    <message>
        <source>its folder %1 can be changed by other users (ACL entry %2)</source>
        <translation>ihr Ordner %1 kann von anderen Benutzern geändert werden (ACL-Eintrag %2)</translation>
    </message>
    <message>
        <source>its folder %1 can be changed by other users (ACL entries %2)</source>
        <translation>ihr Ordner %1 kann von anderen Benutzern geändert werden (ACL-Einträge %2)</translation>
    </message>
    <message>
        <source>the access control list of its folder %1 cannot be read (%2)</source>
        <translation>die Zugriffssteuerungsliste ihres Ordners %1 kann nicht gelesen werden (%2)</translation>
    </message>
    <message>
        <source>Check it with: %1</source>
        <translation>Prüfen Sie sie mit: %1</translation>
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
    <message>
        <source>Start at &amp;Login</source>
        <translation>Beim Anmelden &amp;starten</translation>
    </message>
    <message>
        <source>&amp;Run One-Click Launch at Login</source>
        <translation>Ein-&amp;Klick-Start beim Anmelden ausführen</translation>
    </message>
    <message>
        <source>Start at Login</source>
        <translation>Beim Anmelden starten</translation>
    </message>
    <message>
        <source>Tessaldrin could not be set to start at login: %1</source>
        <translation>Tessaldrin konnte nicht für den Start beim Anmelden eingerichtet werden: %1</translation>
    </message>
    <message>
        <source>Tessaldrin could not be kept from starting at login: %1</source>
        <translation>Der Start von Tessaldrin beim Anmelden konnte nicht abgeschaltet werden: %1</translation>
    </message>
    <message>
        <source>Tessaldrin no longer starts at login with %1</source>
        <translation>Tessaldrin startet beim Anmelden nicht mehr mit %1</translation>
    </message>
    <message>
        <source>Tessaldrin starts at login with %1 and runs its one-click launch</source>
        <translation>Tessaldrin startet beim Anmelden mit %1 und führt den Ein-Klick-Start aus</translation>
    </message>
    <message>
        <source>Tessaldrin starts at login with %1</source>
        <translation>Tessaldrin startet beim Anmelden mit %1</translation>
    </message>
    <message>
        <source>Could not save the items&apos; options to %1: %2</source>
        <translation>Die Optionen der Einträge konnten nicht in %1 gespeichert werden: %2</translation>
    </message>
    <message>
        <source>The items&apos; options were read again from %1</source>
        <translation>Die Optionen der Einträge wurden erneut aus %1 gelesen</translation>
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
    <message>
        <source>already running</source>
        <translation>läuft bereits</translation>
    </message>
    <message>
        <source>Waiting for the network before %1</source>
        <translation>Warte vor %1 auf das Netzwerk</translation>
    </message>
    <message>
        <source>Waiting for %1&apos;s window</source>
        <translation>Warte auf das Fenster von %1</translation>
    </message>
    <message>
        <source>the web sites</source>
        <translation>die Websites</translation>
    </message>
    <message numerus="yes">
        <source>One-click launch activated; %n already running</source>
        <translation>
            <numerusform>Ein-Klick-Start ausgeführt; %n lief bereits</numerusform>
            <numerusform>Ein-Klick-Start ausgeführt; %n liefen bereits</numerusform>
        </translation>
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
    <name>StartWatch</name>
    <message>
        <source>nothing here watches windows</source>
        <translation>hier beobachtet nichts die Fenster</translation>
    </message>
    <message>
        <source>nothing here watches the network</source>
        <translation>hier beobachtet nichts das Netzwerk</translation>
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
        <source>Tessaldrin on %1 is still busy with a one-click launch or with closing; start it again once that is over.</source>
        <translation>Tessaldrin mit %1 ist noch mit einem Ein-Klick-Start oder dem Beenden beschäftigt; starten Sie es erneut, sobald das vorbei ist.</translation>
    </message>
    <message>
        <source>Tessaldrin needs a desktop session: neither DISPLAY nor WAYLAND_DISPLAY is set. Only -oneclick runs without one.</source>
        <translation>Tessaldrin braucht eine Desktop-Sitzung: Weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt. Nur -oneclick läuft ohne sie.</translation>
    </message>
    <message>
        <source>Tessaldrin cannot use the list %1: it is a link to %2, whose name is not valid UTF-8, so the program would read and write a file of another name. Point the link at a file with a plain name.</source>
        <translation>Tessaldrin kann die Liste %1 nicht verwenden: Sie ist eine Verknüpfung auf %2, dessen Name kein gültiges UTF-8 ist; das Programm würde eine Datei anderen Namens lesen und schreiben. Lassen Sie die Verknüpfung auf eine Datei mit einfachem Namen zeigen.</translation>
    </message>
    <message>
        <source>Tessaldrin cannot use %1=%2: the name is not valid UTF-8, so the program would use a folder of another name. Set %1 to a folder with a plain name.</source>
        <translation>Tessaldrin kann %1=%2 nicht verwenden: Der Name ist kein gültiges UTF-8; das Programm würde einen Ordner anderen Namens verwenden. Setzen Sie %1 auf einen Ordner mit einfachem Namen.</translation>
    </message>
    <message>
        <source>Tessaldrin cannot run from %1: the name is not valid UTF-8. Install it in a folder with a plain name.</source>
        <translation>Tessaldrin kann nicht aus %1 laufen: Der Name ist kein gültiges UTF-8. Installieren Sie es in einen Ordner mit einfachem Namen.</translation>
    </message>
    <message>
        <source>Tessaldrin cannot use the folder %1: its name is not valid UTF-8, so the program would read and write a folder of another name. Rename the folder, or start Tessaldrin from one with a plain name.</source>
        <translation>Tessaldrin kann den Ordner %1 nicht verwenden: Sein Name ist kein gültiges UTF-8; das Programm würde einen Ordner anderen Namens lesen und schreiben. Benennen Sie den Ordner um oder starten Sie Tessaldrin aus einem Ordner mit einfachem Namen.</translation>
    </message>
    <message>
        <source>Tessaldrin cannot tell which folder it was started in (%1), so it cannot tell which list to use. Start it in a folder that exists.</source>
        <translation>Tessaldrin kann nicht feststellen, in welchem Ordner es gestartet wurde (%1), und damit auch nicht, welche Liste es verwenden soll. Starten Sie es in einem vorhandenen Ordner.</translation>
    </message>
</context>
</TS>
