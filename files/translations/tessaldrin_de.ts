<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>AddDialog</name>
    <message>
        <source>Add item...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Location:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Select...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Additional args:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Title (optional):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Launch &amp;Method:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ma&amp;nual</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sc&amp;heduled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start t&amp;ime:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Program:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;File:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Comman&amp;d:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Website/URL:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit Item</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Kind:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Command</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Website</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Config</name>
    <message>
        <source>it is not a regular file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a folder is in its place</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the list there could not be read (%1), so nothing is saved over it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>could not move the damaged list aside to %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>InstanceGuard</name>
    <message>
        <source>the lock %1 cannot be taken</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LauncherTableModel</name>
    <message>
        <source>Program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Command</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Website</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Manual</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scheduled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A title cannot be empty; &apos;%1&apos; keeps its title</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Another item already has the title &apos;%1&apos; and this location; &apos;%2&apos; keeps its title</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Title</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Item</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Launch Method</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Args</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start Time</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ListTrust</name>
    <message>
        <source>If you trust it, run: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a folder is in its place</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>To start a new list, move it aside: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it belongs to another user (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it can be changed by other users (mode %1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its folder %1 belongs to another user (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep the list in a folder of your own.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> (or, to keep it shared, chmod +t %1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its folder %1 can be changed by other users (mode %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tessaldrin will not use %1: %2. %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is a link made by another user (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>If you did not expect it, remove it: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it changed into a link while being read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start the program again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Warning</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Tessaldrin</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add new file to launch.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fi&amp;le</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add new program to launch.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add new command to launch.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Command</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Remove Selected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add new website to launch.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Website</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hides Tessaldrin in the system tray.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hide &amp;Tessaldrin</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Launches all &apos;manual&apos; items.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;One-Click Launch</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Index</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Check for updates</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Item</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Run Now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Edit Item...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Re&amp;name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Containing &amp;Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Copy Location</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Move &amp;Up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Move &amp;Down</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remo&amp;ve</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Started &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not start &apos;%1&apos;: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folder of &apos;%1&apos; was not found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No application to open the folder %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Removed &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restored &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The item needs a location.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Another item already has the title &apos;%1&apos; and the location &apos;%2&apos;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Changed &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scheduled start failed: %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scheduled start failed: %1: no application to open it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no application to open it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tessaldrin Tray</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;One-click launch</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Show/Hide</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Notice</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Before adding any websites/URLs to Tessaldrin, click on &apos;File&apos;-&gt;&apos;Settings&apos; and select your preferred internet browser.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 item</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n items</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>Another start of Tessaldrin on this list cannot be noticed: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop One-Click Launch</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop one-click launch</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Starting %1 of %2: %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Starting %1-%2 of %3: %4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not start %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>One-click launch is already running</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help file not found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No application to open the help file %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Checking for updates...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check for updates</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The update check could not be loaded: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The list in %1 could not be read completely; the damaged list was kept in %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not read the list %1: %2; changes are not saved there</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not save the list to %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>every name for it is taken</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the folder could not be made</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The list was saved to %1 instead. To use it, copy it over %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>It could not be saved to %1 either: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Warning</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Platform</name>
    <message>
        <source>no platform installed to start it</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>no %1 given</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 not found: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not executable: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>working folder missing: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no application to open this %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>could not be started: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>could not be started: %1 (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>command interpreter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unknown item type %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>browser</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no browser chosen in the settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>script host</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>could not write %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>One-click launch stopped after %1 of %2 items</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>One-click launch stopped after %1 of %2 items; %3 could not be started</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nothing to start: the list has no manual items</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>One-click launch activated!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>One-click launch: %1 of %2 items could not be started</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 of %2 items could not be started:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QuellmarkUpdater</name>
    <message>
        <source>Warning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update information could not be found, make sure you are connected to the internet.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Notice</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your %1 is up-to-date.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An update has been found for %1.
Would you like to download it now?
The application will be updated to v%2.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>Tessaldrin Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Internet &amp;Browser:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Select...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Browser t&amp;ype:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Firefox</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Internet Explorer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>S&amp;econds between one-click launches (increase for slower computers):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Default browser</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Notice</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mozilla Firefox could not be detected, please select it&apos;s install location.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Internet Explorer could not be detected, please select it&apos;s install location.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>UpdateCheck</name>
    <message>
        <source>%1 is missing.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not this version&apos;s update check.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Waiting for the one-click launch on %1 to finish</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tessaldrin is already running on %1 but does not answer. If no Tessaldrin runs on this list, remove its lock: rm &apos;%2&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tessaldrin on %1 is still busy with a one-click launch or with closing; start it again once that is over.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
