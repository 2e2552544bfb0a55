<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>AddressBookSyncRunner</name>
    <message>
        <source>Syncing: asking the server for changes…</source>
        <translation>Synchronisation : demande des changements au serveur…</translation>
    </message>
    <message>
        <source>Syncing: sending %1 of %2…</source>
        <translation>Synchronisation : envoi de %1 sur %2…</translation>
    </message>
    <message>
        <source>Syncing: saving…</source>
        <translation>Synchronisation : enregistrement…</translation>
    </message>
    <message>
        <source>Syncing: %1 of %2 received…</source>
        <translation>Synchronisation : %1 sur %2 reçus…</translation>
    </message>
</context>
<context>
    <name>QWidget</name>
    <message>
        <source>Discard your changes?</source>
        <translation>Abandonner vos modifications ?</translation>
    </message>
</context>
<context>
    <name>tolvane::AboutDialog</name>
    <message>
        <source>Compiler / build</source>
        <translation>Compilateur / construction</translation>
    </message>
    <message>
        <source>Libraries</source>
        <translation>Bibliothèques</translation>
    </message>
    <message>
        <source>Packaging</source>
        <translation>Empaquetage</translation>
    </message>
    <message>
        <source>Icons</source>
        <translation>Icônes</translation>
    </message>
    <message>
        <source>freedesktop.org icon names</source>
        <translation>Noms d&apos;icônes freedesktop.org</translation>
    </message>
    <message>
        <source>Tolvane&apos;s own icons</source>
        <translation>Les icônes propres à Tolvane</translation>
    </message>
    <message>
        <source>Testers</source>
        <translation>Testeurs</translation>
    </message>
    <message>
        <source>Everyone who reports a problem</source>
        <translation>Toute personne qui signale un problème</translation>
    </message>
    <message>
        <source>Licence</source>
        <translation>Licence</translation>
    </message>
    <message>
        <source>GNU GPL, version 3 or later</source>
        <translation>GNU GPL, version 3 ou ultérieure</translation>
    </message>
    <message>
        <source>Donate</source>
        <translation>Faire un don</translation>
    </message>
    <message>
        <source>Tolvane is a free secure contact organizer.</source>
        <translation>Tolvane est un gestionnaire de contacts libre et sécurisé.</translation>
    </message>
    <message>
        <source>All your data is stored into an encrypted database.</source>
        <translation>Toutes vos données sont stockées dans une base chiffrée.</translation>
    </message>
    <message>
        <source>The program settings are encrypted too. </source>
        <translation>Les réglages du programme sont chiffrés eux aussi. </translation>
    </message>
    <message>
        <source>You can categorize, search, export, import,</source>
        <translation>Vous pouvez classer, rechercher, exporter, importer</translation>
    </message>
    <message>
        <source>send bulk emails and SMS your contacts.</source>
        <translation>et envoyer en masse courriels et SMS à vos contacts.</translation>
    </message>
    <message>
        <source>Tolvane use Betamax providers like</source>
        <translation>Tolvane utilise des fournisseurs Betamax comme</translation>
    </message>
    <message>
        <source>%1 in order to send SMS</source>
        <translation>%1 pour envoyer les SMS</translation>
    </message>
    <message>
        <source>a) Create categories</source>
        <translation>a) Créer des catégories</translation>
    </message>
    <message>
        <source>First of all create your contact&apos;s categories by</source>
        <translation>Commencez par créer les catégories de vos contacts</translation>
    </message>
    <message>
        <source>using the &apos;Add&apos; button into the &apos;Categories&apos; panel.</source>
        <translation>avec le bouton « Ajouter » du panneau « Catégories ».</translation>
    </message>
    <message>
        <source>Notice that all your contacts will be added to the </source>
        <translation>Notez que tous vos contacts seront ajoutés aussi à la </translation>
    </message>
    <message>
        <source>&apos;General&apos; category too.</source>
        <translation>catégorie « General ».</translation>
    </message>
    <message>
        <source>The &apos;General&apos; category can not be deleted.</source>
        <translation>La catégorie « General » ne peut pas être supprimée.</translation>
    </message>
    <message>
        <source>b) Add contacts</source>
        <translation>b) Ajouter des contacts</translation>
    </message>
    <message>
        <source>Select the category that you want to add your contacts.</source>
        <translation>Sélectionnez la catégorie où ajouter vos contacts.</translation>
    </message>
    <message>
        <source>Press the &apos;Add&apos; button under the &apos;Contacts&apos; panel.</source>
        <translation>Appuyez sur le bouton « Ajouter » sous le panneau « Contacts ».</translation>
    </message>
    <message>
        <source>Fill the contact form and press the &apos;Add&apos; button  to</source>
        <translation>Remplissez la fiche du contact et appuyez sur « Ajouter »</translation>
    </message>
    <message>
        <source>save your contact.</source>
        <translation>pour enregistrer votre contact.</translation>
    </message>
    <message>
        <source>c) Configure the program</source>
        <translation>c) Configurer le programme</translation>
    </message>
    <message>
        <source>Use the &apos;Settings&apos; to define a program password,</source>
        <translation>Utilisez les « Réglages » pour définir un mot de passe,</translation>
    </message>
    <message>
        <source>the email and the SMS settings</source>
        <translation>les réglages du courriel et des SMS</translation>
    </message>
    <message>
        <source>The default program password is %1.</source>
        <translation>Le mot de passe par défaut du programme est %1.</translation>
    </message>
    <message>
        <source>By using the default password the program starts</source>
        <translation>Avec le mot de passe par défaut, le programme démarre</translation>
    </message>
    <message>
        <source>unlocked. (Not recommended)</source>
        <translation>déverrouillé. (Déconseillé)</translation>
    </message>
    <message>
        <source>Set your password and make sure you remember it.</source>
        <translation>Choisissez votre mot de passe et retenez-le bien.</translation>
    </message>
    <message>
        <source>The program will ask your password every time that</source>
        <translation>Le programme demandera votre mot de passe à chaque</translation>
    </message>
    <message>
        <source>starts. Use the &apos;Lock&apos; button in order to </source>
        <translation>démarrage. Utilisez le bouton « Verrouiller » pour </translation>
    </message>
    <message>
        <source>lock (secure) the program</source>
        <translation>verrouiller (protéger) le programme</translation>
    </message>
    <message>
        <source>d) More options</source>
        <translation>d) Autres possibilités</translation>
    </message>
    <message>
        <source>You can easily modify or remove categories </source>
        <translation>Vous pouvez facilement modifier ou supprimer catégories </translation>
    </message>
    <message>
        <source>and contacts using the dedicated buttons.</source>
        <translation>et contacts avec les boutons prévus pour cela.</translation>
    </message>
    <message>
        <source>Use the search option at the top to search your</source>
        <translation>Utilisez la recherche en haut pour chercher vos</translation>
    </message>
    <message>
        <source>contacts from a selected category.</source>
        <translation>contacts dans une catégorie sélectionnée.</translation>
    </message>
    <message>
        <source>If you want to search from all of your contacts just. </source>
        <translation>Pour chercher parmi tous vos contacts, </translation>
    </message>
    <message>
        <source>select the &apos;General&apos; category. </source>
        <translation>sélectionnez la catégorie « General ». </translation>
    </message>
    <message>
        <source>Check your contacts that you want to contact </source>
        <translation>Cochez les contacts que vous voulez joindre </translation>
    </message>
    <message>
        <source>and press the &apos;Send message&apos; option. </source>
        <translation>et appuyez sur « Contacter ». </translation>
    </message>
    <message>
        <source>Using the send form you can send bulk SMS and emails.</source>
        <translation>La fenêtre d&apos;envoi envoie des SMS et des courriels en masse.</translation>
    </message>
    <message>
        <source>More info can be found at the official website.</source>
        <translation>Plus d&apos;informations sur le site officiel.</translation>
    </message>
    <message>
        <source>Export your contacts using the export button.</source>
        <translation>Exportez vos contacts avec le bouton « Exporter ».</translation>
    </message>
    <message>
        <source>About box</source>
        <translation>À propos</translation>
    </message>
    <message>
        <source>Made by Brenmoor</source>
        <translation>Réalisé par Brenmoor</translation>
    </message>
    <message>
        <source>Tolvane    ver.</source>
        <translation>Tolvane    vers.</translation>
    </message>
    <message>
        <source>About :</source>
        <translation>À propos :</translation>
    </message>
    <message>
        <source>Usage :</source>
        <translation>Utilisation :</translation>
    </message>
    <message>
        <source>Usage...</source>
        <translation>Utilisation…</translation>
    </message>
    <message>
        <source>Special thanks :</source>
        <translation>Remerciements :</translation>
    </message>
    <message>
        <source>Check version</source>
        <translation>Vérifier la version</translation>
    </message>
    <message>
        <source>Visit %1</source>
        <translation>Visiter %1</translation>
    </message>
    <message>
        <source>You can import a lot of contacts at once using CSV.</source>
        <translation>Vous pouvez importer beaucoup de contacts à la fois avec un fichier CSV.</translation>
    </message>
</context>
<context>
    <name>tolvane::AddressBookSyncController</name>
    <message>
        <source>Sync now</source>
        <translation>Synchroniser</translation>
    </message>
    <message>
        <source>Sync the contacts with the address book on the server</source>
        <translation>Synchroniser les contacts avec le carnet d&apos;adresses du serveur</translation>
    </message>
    <message>
        <source>Sync stopped; the contacts here are as they were.</source>
        <translation>Synchronisation arrêtée ; les contacts d&apos;ici sont restés tels quels.</translation>
    </message>
    <message>
        <source>Sync stopped; the %1 contacts received so far are kept, and the next sync goes on from there.</source>
        <translation>Synchronisation arrêtée ; les %1 contacts reçus jusqu&apos;ici sont gardés, et la prochaine synchronisation reprend de là.</translation>
    </message>
    <message>
        <source>No address book server is set. Open Settings to set one?</source>
        <translation>Aucun serveur de carnet d’adresses n’est réglé. Ouvrir les réglages pour en choisir un ?</translation>
    </message>
</context>
<context>
    <name>tolvane::AddressBookSyncGroup</name>
    <message>
        <source>Address book sync</source>
        <translation>Synchronisation du carnet d&apos;adresses</translation>
    </message>
    <message>
        <source>https://dav.example.org/</source>
        <translation>https://dav.example.org/</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>Trouver</translation>
    </message>
    <message>
        <source>List the address books on the server</source>
        <translation>Lister les carnets d&apos;adresses du serveur</translation>
    </message>
    <message>
        <source>only when asked and after unlock</source>
        <translation>seulement sur demande et après le déverrouillage</translation>
    </message>
    <message>
        <source> minutes</source>
        <translation> minutes</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>Serveur</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>Nom d&apos;utilisateur</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Mot de passe</translation>
    </message>
    <message>
        <source>Address book</source>
        <translation>Carnet d&apos;adresses</translation>
    </message>
    <message>
        <source>Sync every</source>
        <translation>Synchroniser toutes les</translation>
    </message>
    <message>
        <source>Type the server&apos;s address first.</source>
        <translation>Saisissez d&apos;abord l&apos;adresse du serveur.</translation>
    </message>
    <message>
        <source>The address books cannot be listed: %1</source>
        <translation>Les carnets d&apos;adresses ne peuvent pas être listés : %1</translation>
    </message>
    <message>
        <source>The server holds no address book for this user.</source>
        <translation>Le serveur n&apos;a aucun carnet d&apos;adresses pour cet utilisateur.</translation>
    </message>
</context>
<context>
    <name>tolvane::AddressBookSyncRunner</name>
    <message>
        <source>Sync failed: %1</source>
        <translation>Échec de la synchronisation : %1</translation>
    </message>
    <message>
        <source>Sync failed, the contacts here are as they were: %1</source>
        <translation>Échec de la synchronisation, les contacts d&apos;ici sont restés tels quels : %1</translation>
    </message>
    <message>
        <source>• %1 here and %2 on the server
</source>
        <translation>• %1 ici et %2 sur le serveur
</translation>
    </message>
    <message>
        <source>Address book sync</source>
        <translation>Synchronisation du carnet d&apos;adresses</translation>
    </message>
    <message>
        <source>These contacts here may be the same people as contacts on the server:

%1
Merge each pair into one contact? No keeps them apart, as two contacts on each side.</source>
        <translation>Ces contacts d&apos;ici sont peut-être les mêmes personnes que des contacts du serveur :

%1
Fusionner chaque paire en un seul contact ? Non les garde séparés, deux contacts de chaque côté.</translation>
    </message>
    <message>
        <source>%1 received, %2 sent, 1 conflict</source>
        <translation>%1 reçus, %2 envoyés, 1 conflit</translation>
    </message>
    <message>
        <source>%1 received, %2 sent, %3 conflicts</source>
        <translation>%1 reçus, %2 envoyés, %3 conflits</translation>
    </message>
    <message>
        <source> (the server&apos;s versions are in the category &quot;%1&quot;)</source>
        <translation> (les versions du serveur sont dans la catégorie « %1 »)</translation>
    </message>
    <message>
        <source>Sync failed; the %1 contacts received before are kept, and the next sync goes on from there: %2</source>
        <translation>Échec de la synchronisation ; les %1 contacts reçus avant sont gardés, et la prochaine synchronisation reprend de là : %2</translation>
    </message>
</context>
<context>
    <name>tolvane::CategoryDialog</name>
    <message>
        <source>Create a new category</source>
        <translation>Créer une catégorie</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Ajouter</translation>
    </message>
    <message>
        <source>New category name</source>
        <translation>Nom de la nouvelle catégorie</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Annuler</translation>
    </message>
    <message>
        <source>&amp;Add</source>
        <translation>A&amp;jouter</translation>
    </message>
    <message>
        <source>&amp;Update</source>
        <translation>&amp;Modifier</translation>
    </message>
    <message>
        <source>Discard your changes?</source>
        <translation>Abandonner vos modifications ?</translation>
    </message>
    <message>
        <source>Modify &apos;%1&apos; category</source>
        <translation>Modifier la catégorie « %1 »</translation>
    </message>
</context>
<context>
    <name>tolvane::ChannelPage</name>
    <message>
        <source>Your selected contacts</source>
        <translation>Vos contacts sélectionnés</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Prénom</translation>
    </message>
    <message>
        <source>Surname</source>
        <translation>Nom</translation>
    </message>
    <message>
        <source>Nickname</source>
        <translation>Surnom</translation>
    </message>
    <message>
        <source>Outcome</source>
        <translation>Résultat</translation>
    </message>
    <message>
        <source>Clear     </source>
        <translation>Effacer </translation>
    </message>
    <message>
        <source>Retry failed</source>
        <translation>Renvoyer les échecs</translation>
    </message>
    <message>
        <source>Send a test to me</source>
        <translation>M&apos;envoyer un test</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Aperçu</translation>
    </message>
    <message>
        <source>not sent</source>
        <translation>non envoyé</translation>
    </message>
    <message>
        <source>sent</source>
        <translation>envoyé</translation>
    </message>
    <message>
        <source>failed: %1</source>
        <translation>échec : %1</translation>
    </message>
    <message>
        <source>Abort</source>
        <translation>Interrompre</translation>
    </message>
    <message>
        <source>Aborting...</source>
        <translation>Interruption…</translation>
    </message>
    <message>
        <source>unknown (may have arrived)</source>
        <translation>inconnu (a pu arriver)</translation>
    </message>
</context>
<context>
    <name>tolvane::ContactColumns</name>
    <message>
        <source>Right-click to choose the columns shown</source>
        <translation>Clic droit pour choisir les colonnes affichées</translation>
    </message>
</context>
<context>
    <name>tolvane::ContactDialog</name>
    <message>
        <source>Contact Details</source>
        <translation>Détails du contact</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Ajouter</translation>
    </message>
    <message>
        <source>Comments :</source>
        <translation>Commentaires :</translation>
    </message>
    <message>
        <source>Categories :</source>
        <translation>Catégories :</translation>
    </message>
    <message>
        <source>Create a new contact</source>
        <translation>Créer un contact</translation>
    </message>
    <message>
        <source>View and modify contact</source>
        <translation>Voir et modifier le contact</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Fermer</translation>
    </message>
    <message>
        <source>Categories</source>
        <translation>Catégories</translation>
    </message>
    <message>
        <source>&amp;Add</source>
        <translation>A&amp;jouter</translation>
    </message>
    <message>
        <source>&amp;Update</source>
        <translation>&amp;Modifier</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not an email address</source>
        <translation>« %1 » n’est pas une adresse électronique</translation>
    </message>
</context>
<context>
    <name>tolvane::ContactField</name>
    <message>
        <source>name</source>
        <translation>prénom</translation>
    </message>
    <message>
        <source>surname</source>
        <translation>nom</translation>
    </message>
    <message>
        <source>nickname</source>
        <translation>surnom</translation>
    </message>
    <message>
        <source>telephone</source>
        <translation>téléphone</translation>
    </message>
    <message>
        <source>mobiletelephone</source>
        <translation>portable</translation>
    </message>
    <message>
        <source>address</source>
        <translation>adresse</translation>
    </message>
    <message>
        <source>city</source>
        <translation>ville</translation>
    </message>
    <message>
        <source>stateprovince</source>
        <translation>région</translation>
    </message>
    <message>
        <source>country</source>
        <translation>pays</translation>
    </message>
    <message>
        <source>zip</source>
        <translation>code postal</translation>
    </message>
    <message>
        <source>email</source>
        <translation>courriel</translation>
    </message>
    <message>
        <source>webpage</source>
        <translation>page web</translation>
    </message>
    <message>
        <source>comments</source>
        <translation>commentaires</translation>
    </message>
</context>
<context>
    <name>tolvane::ContactListModel</name>
    <message>
        <source>Name</source>
        <translation>Prénom</translation>
    </message>
    <message>
        <source>Surname</source>
        <translation>Nom</translation>
    </message>
    <message>
        <source>Nickname</source>
        <translation>Surnom</translation>
    </message>
</context>
<context>
    <name>tolvane::EmailPage</name>
    <message>
        <source>Email</source>
        <translation>Courriel</translation>
    </message>
    <message>
        <source>Send Email</source>
        <translation>Envoyer le courriel</translation>
    </message>
    <message>
        <source>To (one email per contact)</source>
        <translation>À (un courriel par contact)</translation>
    </message>
    <message>
        <source>Bcc (one email to all)   </source>
        <translation>Cci (un courriel pour tous)</translation>
    </message>
    <message>
        <source>Your selected contacts</source>
        <translation>Vos contacts sélectionnés</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>Your name</source>
        <translation>Votre nom</translation>
    </message>
    <message>
        <source>Subject</source>
        <translation>Objet</translation>
    </message>
    <message>
        <source>Attachment</source>
        <translation>Pièce jointe</translation>
    </message>
    <message>
        <source>Attach a file</source>
        <translation>Joindre un fichier</translation>
    </message>
    <message>
        <source>Select a file to attach</source>
        <translation>Choisissez un fichier à joindre</translation>
    </message>
</context>
<context>
    <name>tolvane::EmailSendController</name>
    <message>
        <source>Send without a subject?</source>
        <translation>Envoyer sans objet ?</translation>
    </message>
    <message>
        <source>Send without a message?</source>
        <translation>Envoyer sans message ?</translation>
    </message>
</context>
<context>
    <name>tolvane::ExportDialog</name>
    <message>
        <source>Export</source>
        <translation>Exporter</translation>
    </message>
    <message>
        <source>Select export</source>
        <translation>Choix de l&apos;export</translation>
    </message>
    <message>
        <source>Export ALL contacts from ALL categories (Backup)</source>
        <translation>Exporter TOUS les contacts de TOUTES les catégories (sauvegarde)</translation>
    </message>
    <message>
        <source>Export ALL contacts from the categories :</source>
        <translation>Exporter TOUS les contacts des catégories :</translation>
    </message>
    <message>
        <source>Export CHECKED contacts from the &apos;Contacts list&apos; located main window</source>
        <translation>Exporter les contacts COCHÉS de la liste des contacts de la fenêtre principale</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>vCard 4.0</source>
        <translation>vCard 4.0</translation>
    </message>
    <message>
        <source>vCard 3.0 (older phones)</source>
        <translation>vCard 3.0 (anciens téléphones)</translation>
    </message>
    <message>
        <source>Export contacts</source>
        <translation>Exporter les contacts</translation>
    </message>
    <message>
        <source>csv (*.csv)</source>
        <translation>csv (*.csv)</translation>
    </message>
    <message>
        <source>vCard (*.vcf)</source>
        <translation>vCard (*.vcf)</translation>
    </message>
    <message>
        <source>Please select a CSV output file.</source>
        <translation>Veuillez choisir un fichier CSV de sortie.</translation>
    </message>
    <message>
        <source>Please select a vCard output file.</source>
        <translation>Veuillez choisir un fichier vCard de sortie.</translation>
    </message>
    <message>
        <source>Categories</source>
        <translation>Catégories</translation>
    </message>
    <message>
        <source>Contacts exported at the file : %1</source>
        <translation>Contacts exportés dans le fichier : %1</translation>
    </message>
</context>
<context>
    <name>tolvane::FieldGuard</name>
    <message>
        <source>Input hint</source>
        <translation>Aide à la saisie</translation>
    </message>
</context>
<context>
    <name>tolvane::FieldLabel</name>
    <message>
        <source>Name</source>
        <translation>Prénom</translation>
    </message>
    <message>
        <source>Surname</source>
        <translation>Nom</translation>
    </message>
    <message>
        <source>Nickname</source>
        <translation>Surnom</translation>
    </message>
    <message>
        <source>Telephone</source>
        <translation>Téléphone</translation>
    </message>
    <message>
        <source>Cellphone</source>
        <translation>Portable</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>City</source>
        <translation>Ville</translation>
    </message>
    <message>
        <source>State/Province</source>
        <translation>Région/Province</translation>
    </message>
    <message>
        <source>Country</source>
        <translation>Pays</translation>
    </message>
    <message>
        <source>ZIP/Postal Code</source>
        <translation>Code postal</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>Courriel</translation>
    </message>
    <message>
        <source>Webpage</source>
        <translation>Page web</translation>
    </message>
    <message>
        <source>Comments</source>
        <translation>Commentaires</translation>
    </message>
</context>
<context>
    <name>tolvane::FirstPasswordDialog</name>
    <message>
        <source>Choose your program password</source>
        <translation>Choisissez votre mot de passe du programme</translation>
    </message>
    <message>
        <source>Tolvane keeps your contacts and accounts encrypted under the program password. Choose your own now: until you do, anyone who knows the default password can open them. The password cannot be recovered, so keep it safe.</source>
        <translation>Tolvane garde vos contacts et vos comptes chiffrés sous le mot de passe du programme. Choisissez le vôtre maintenant : tant que vous ne l&apos;avez pas fait, quiconque connaît le mot de passe par défaut peut les ouvrir. Le mot de passe ne peut pas être récupéré, gardez-le en lieu sûr.</translation>
    </message>
    <message>
        <source>New password :</source>
        <translation>Nouveau mot de passe :</translation>
    </message>
    <message>
        <source>Confirm new password :</source>
        <translation>Confirmez le nouveau mot de passe :</translation>
    </message>
    <message>
        <source>Strength :</source>
        <translation>Robustesse :</translation>
    </message>
    <message>
        <source>Use this password</source>
        <translation>Utiliser ce mot de passe</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>Pas maintenant</translation>
    </message>
</context>
<context>
    <name>tolvane::ImportPreviewDialog</name>
    <message>
        <source>Tolvane CSV</source>
        <translation>CSV de Tolvane</translation>
    </message>
    <message>
        <source>CSV of another program</source>
        <translation>CSV d&apos;un autre programme</translation>
    </message>
    <message>
        <source>CSV with unknown columns</source>
        <translation>CSV aux colonnes inconnues</translation>
    </message>
    <message>
        <source>vCard</source>
        <translation>vCard</translation>
    </message>
    <message>
        <source>Import preview</source>
        <translation>Aperçu de l&apos;import</translation>
    </message>
    <message>
        <source>Skipped</source>
        <translation>Ignorées</translation>
    </message>
    <message>
        <source>Which field each column fills</source>
        <translation>Le champ que remplit chaque colonne</translation>
    </message>
    <message>
        <source>Use these columns</source>
        <translation>Utiliser ces colonnes</translation>
    </message>
    <message>
        <source>Possible duplicates</source>
        <translation>Doublons possibles</translation>
    </message>
    <message>
        <source>Skip them</source>
        <translation>Les ignorer</translation>
    </message>
    <message>
        <source>Add them anyway</source>
        <translation>Les ajouter quand même</translation>
    </message>
    <message>
        <source>Update the stored contact (fields the file has replace, empty ones keep it)</source>
        <translation>Mettre à jour le contact enregistré (les champs du fichier remplacent, les vides conservent)</translation>
    </message>
    <message>
        <source>Keep the rest in Comments</source>
        <translation>Garder le reste dans Commentaires</translation>
    </message>
    <message>
        <source>Values that have no field, or that are longer than their field, are added to Comments</source>
        <translation>Les valeurs sans champ, ou plus longues que leur champ, sont ajoutées aux commentaires</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>Importer</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Line %1: %2</source>
        <translation>Ligne %1 : %2</translation>
    </message>
    <message>
        <source>%1 (%2): %3, %4, %5.</source>
        <translation>%1 (%2) : %3, %4, %5.</translation>
    </message>
    <message>
        <source>contact to import</source>
        <translation>contact à importer</translation>
    </message>
    <message>
        <source>contacts to import</source>
        <translation>contacts à importer</translation>
    </message>
    <message>
        <source>possible duplicate</source>
        <translation>doublon possible</translation>
    </message>
    <message>
        <source>possible duplicates</source>
        <translation>doublons possibles</translation>
    </message>
    <message>
        <source>entry skipped</source>
        <translation>entrée ignorée</translation>
    </message>
    <message>
        <source>entries skipped</source>
        <translation>entrées ignorées</translation>
    </message>
    <message>
        <source> New categories: %1.</source>
        <translation> Nouvelles catégories : %1.</translation>
    </message>
    <message>
        <source> The columns of this file are not known: choose the field each column fills, then click &quot;Use these columns&quot;.</source>
        <translation> Les colonnes de ce fichier sont inconnues : choisissez le champ que remplit chaque colonne, puis cliquez sur « Utiliser ces colonnes ».</translation>
    </message>
    <message>
        <source>Contacts to import</source>
        <translation>Contacts à importer</translation>
    </message>
    <message>
        <source>Skipped lines</source>
        <translation>Lignes ignorées</translation>
    </message>
    <message>
        <source>Nothing in this file can be imported.</source>
        <translation>Rien dans ce fichier ne peut être importé.</translation>
    </message>
    <message>
        <source>The first line is a contact</source>
        <translation>La première ligne est un contact</translation>
    </message>
    <message>
        <source>Clear it when the first line names the columns</source>
        <translation>Décochez-la quand la première ligne nomme les colonnes</translation>
    </message>
    <message>
        <source>Column %1</source>
        <translation>Colonne %1</translation>
    </message>
</context>
<context>
    <name>tolvane::ImportPreviewModel</name>
    <message>
        <source>Line</source>
        <translation>Ligne</translation>
    </message>
    <message>
        <source>Possible duplicate</source>
        <translation>Doublon possible</translation>
    </message>
    <message>
        <source>Categories</source>
        <translation>Catégories</translation>
    </message>
    <message>
        <source>Not in a field</source>
        <translation>Hors champ</translation>
    </message>
</context>
<context>
    <name>tolvane::InterruptedSendBar</name>
    <message>
        <source>&amp;Resume</source>
        <translation>&amp;Reprendre</translation>
    </message>
    <message>
        <source>&amp;Dismiss</source>
        <translation>&amp;Ignorer</translation>
    </message>
    <message>
        <source>A send was interrupted: %1 sent, %2 unknown, %3 waiting.</source>
        <translation>Un envoi a été interrompu : %1 envoyés, %2 inconnus, %3 en attente.</translation>
    </message>
</context>
<context>
    <name>tolvane::LockPanel</name>
    <message>
        <source>Password : </source>
        <translation>Mot de passe : </translation>
    </message>
    <message>
        <source>Activate</source>
        <translation>Activer</translation>
    </message>
    <message>
        <source>Default password : </source>
        <translation>Mot de passe par défaut : </translation>
    </message>
    <message>
        <source>Wrong password</source>
        <translation>Mot de passe erroné</translation>
    </message>
</context>
<context>
    <name>tolvane::MainWindow</name>
    <message>
        <source>The settings cannot be read: %1</source>
        <translation>Les réglages ne peuvent pas être lus : %1</translation>
    </message>
    <message>
        <source>Check all</source>
        <translation>Tout cocher</translation>
    </message>
    <message>
        <source>Please select (highlight) a contact</source>
        <translation>Veuillez sélectionner (surligner) un contact</translation>
    </message>
    <message>
        <source>Please select (check) the contacts you want to remove</source>
        <translation>Veuillez sélectionner (cocher) les contacts à supprimer</translation>
    </message>
    <message>
        <source>Uncheck all</source>
        <translation>Tout décocher</translation>
    </message>
    <message>
        <source>Please select (check) the contacts you want to contact.
Please notice that contacts without an email or a cellphone will not be added to the send lists.</source>
        <translation>Veuillez sélectionner (cocher) les contacts à joindre.
Notez que les contacts sans courriel ni portable ne seront pas ajoutés aux listes d&apos;envoi.</translation>
    </message>
    <message>
        <source>Searching contacts in the &apos;%1&apos; category</source>
        <translation>Recherche de contacts dans la catégorie « %1 »</translation>
    </message>
    <message>
        <source>Contacts in the &apos;%1&apos; category</source>
        <translation>Contacts de la catégorie « %1 »</translation>
    </message>
    <message>
        <source>Import contacts</source>
        <translation>Importer des contacts</translation>
    </message>
    <message>
        <source>Contacts (*.csv *.vcf *.vcard);;csv (*.csv);;vCard (*.vcf *.vcard)</source>
        <translation>Contacts (*.csv *.vcf *.vcard);;csv (*.csv);;vCard (*.vcf *.vcard)</translation>
    </message>
    <message>
        <source>Please select a CSV file</source>
        <translation>Veuillez choisir un fichier CSV</translation>
    </message>
    <message>
        <source>Tolvane - The secure contact organizer</source>
        <translation>Tolvane - Le gestionnaire de contacts sécurisé</translation>
    </message>
    <message>
        <source>Categories</source>
        <translation>Catégories</translation>
    </message>
    <message>
        <source>Add     </source>
        <translation>Ajouter </translation>
    </message>
    <message>
        <source>Add a new category (group of contacts)</source>
        <translation>Ajouter une catégorie (groupe de contacts)</translation>
    </message>
    <message>
        <source>Modify  </source>
        <translation>Modifier</translation>
    </message>
    <message>
        <source>Modify a selected category</source>
        <translation>Modifier la catégorie sélectionnée</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>Remove a selected category</source>
        <translation>Supprimer la catégorie sélectionnée</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>Importer</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Exporter</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Réglages</translation>
    </message>
    <message>
        <source>Settings for Tolvane</source>
        <translation>Réglages de Tolvane</translation>
    </message>
    <message>
        <source>About</source>
        <translation>À propos</translation>
    </message>
    <message>
        <source>Contacts</source>
        <translation>Contacts</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Ajouter</translation>
    </message>
    <message>
        <source>View/Modify</source>
        <translation>Voir/Modifier</translation>
    </message>
    <message>
        <source>Contact</source>
        <translation>Contacter</translation>
    </message>
    <message>
        <source>Contact your contacts !</source>
        <translation>Contactez vos contacts !</translation>
    </message>
    <message>
        <source>Check/uncheck all</source>
        <translation>Tout cocher/décocher</translation>
    </message>
    <message>
        <source>Category &quot;%1&quot; removed</source>
        <translation>Catégorie « %1 » supprimée</translation>
    </message>
    <message>
        <source>1 contact removed</source>
        <translation>1 contact supprimé</translation>
    </message>
    <message>
        <source>%1 contacts removed</source>
        <translation>%1 contacts supprimés</translation>
    </message>
    <message>
        <source>Lock Tolvane (Ctrl+L)</source>
        <translation>Verrouiller Tolvane (Ctrl+L)</translation>
    </message>
    <message>
        <source>Lock</source>
        <translation>Verrouiller</translation>
    </message>
    <message>
        <source>Import contacts from a CSV or vCard file (Ctrl+I).
In a CSV file of this program the last column holds the contact&apos;s categories, separated by #.</source>
        <translation>Importer des contacts d&apos;un fichier CSV ou vCard (Ctrl+I).
Dans un fichier CSV de ce programme, la dernière colonne contient les catégories du contact, séparées par #.</translation>
    </message>
    <message>
        <source>Export contacts to a CSV or vCard file (Ctrl+E)</source>
        <translation>Exporter les contacts vers un fichier CSV ou vCard (Ctrl+E)</translation>
    </message>
    <message>
        <source>About box and help (F1)</source>
        <translation>À propos et aide (F1)</translation>
    </message>
    <message>
        <source>Add a new contact (Ctrl+N)</source>
        <translation>Ajouter un nouveau contact (Ctrl+N)</translation>
    </message>
    <message>
        <source>View and modify a selected contact (F2 or Enter in the list)</source>
        <translation>Voir et modifier le contact sélectionné (F2 ou Entrée dans la liste)</translation>
    </message>
    <message>
        <source>Remove checked contacts (Delete in the list: the checked or else the highlighted one)</source>
        <translation>Supprimer les contacts cochés (Suppr dans la liste : les cochés, sinon celui en surbrillance)</translation>
    </message>
    <message>
        <source>Tolvane still uses the default password: anyone who knows it can open your contacts.</source>
        <translation>Tolvane utilise encore le mot de passe par défaut : quiconque le connaît peut ouvrir vos contacts.</translation>
    </message>
    <message>
        <source>Change password</source>
        <translation>Changer le mot de passe</translation>
    </message>
    <message>
        <source>Searching contacts in every category</source>
        <translation>Recherche de contacts dans toutes les catégories</translation>
    </message>
    <message>
        <source>Remove category</source>
        <translation>Supprimer la catégorie</translation>
    </message>
    <message numerus="yes">
        <source>The category &quot;%1&quot; holds %n contact(s). Remove it? The contacts stay in their other categories.</source>
        <translation>
            <numerusform>La catégorie « %1 » contient %n contact. La supprimer ? Le contact reste dans ses autres catégories.</numerusform>
            <numerusform>La catégorie « %1 » contient %n contacts. La supprimer ? Les contacts restent dans leurs autres catégories.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>tolvane::MessagePreviewDialog</name>
    <message>
        <source>Preview</source>
        <translation>Aperçu</translation>
    </message>
    <message numerus="yes">
        <source>%n of the %1 contacts get an empty field.</source>
        <translation>
            <numerusform>%n des %1 contacts reçoit un champ vide.</numerusform>
            <numerusform>%n des %1 contacts reçoivent un champ vide.</numerusform>
        </translation>
    </message>
    <message>
        <source>Previous</source>
        <translation>Précédent</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Suivant</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>%1 of %2: %3</source>
        <translation>%1 sur %2 : %3</translation>
    </message>
    <message>
        <source>Subject: %1</source>
        <translation>Objet : %1</translation>
    </message>
    <message numerus="yes">
        <source>%n of the %1 contacts cannot get this message: the others get it.</source>
        <translation>
            <numerusform>%n des %1 contacts ne peut pas recevoir ce message : les autres le reçoivent.</numerusform>
            <numerusform>%n des %1 contacts ne peuvent pas recevoir ce message : les autres le reçoivent.</numerusform>
        </translation>
    </message>
    <message>
        <source>This contact will not get the message: %1</source>
        <translation>Ce contact ne recevra pas le message : %1</translation>
    </message>
</context>
<context>
    <name>tolvane::Messages</name>
    <message>
        <source>The character &apos;#&apos; is not allowed</source>
        <translation>Le caractère « # » n&apos;est pas autorisé</translation>
    </message>
    <message>
        <source>The search text is too long: at most 32767 bytes can be searched for.</source>
        <translation>Le texte recherché est trop long : 32767 octets au plus peuvent être recherchés.</translation>
    </message>
    <message>
        <source>Contact not found in the database.</source>
        <translation>Contact introuvable dans la base de données.</translation>
    </message>
    <message>
        <source>Please use only digits, a leading &apos;+&apos;, spaces, hyphens, dots, slashes and brackets in the telephone field</source>
        <translation>Veuillez n&apos;utiliser que des chiffres, un « + » au début, des espaces, des tirets, des points, des barres obliques et des parenthèses dans le champ téléphone</translation>
    </message>
    <message>
        <source>Please use only digits, a leading &apos;+&apos;, spaces, hyphens, dots, slashes and brackets in the cellphone field</source>
        <translation>Veuillez n&apos;utiliser que des chiffres, un « + » au début, des espaces, des tirets, des points, des barres obliques et des parenthèses dans le champ portable</translation>
    </message>
    <message>
        <source>Please use only letters, digits, spaces and hyphens in the ZIP/Postal Code field</source>
        <translation>Veuillez n&apos;utiliser que des lettres, des chiffres, des espaces et des tirets dans le champ code postal</translation>
    </message>
    <message>
        <source>The imported CSV file is not well formatted</source>
        <translation>Le fichier CSV importé n&apos;est pas bien formé</translation>
    </message>
</context>
<context>
    <name>tolvane::QtUi</name>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>%1 already exists.
Do you want to replace it?</source>
        <translation>%1 existe déjà.
Voulez-vous le remplacer ?</translation>
    </message>
</context>
<context>
    <name>tolvane::RecordedSendsDialog</name>
    <message>
        <source>Recorded sends</source>
        <translation>Envois enregistrés</translation>
    </message>
    <message>
        <source>Started</source>
        <translation>Commencé</translation>
    </message>
    <message>
        <source>Kind</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>Subject</source>
        <translation>Objet</translation>
    </message>
    <message>
        <source>Sent</source>
        <translation>Envoyés</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Échecs</translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>En attente</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Inconnus</translation>
    </message>
    <message>
        <source>Recipient</source>
        <translation>Destinataire</translation>
    </message>
    <message>
        <source>State</source>
        <translation>État</translation>
    </message>
    <message>
        <source>Unknown: the program stopped between handing the message over and hearing the answer. Tick those to send to them again; they may get it twice.</source>
        <translation>Inconnu : le programme s&apos;est arrêté entre la remise du message et la réponse du serveur. Cochez-les pour leur envoyer à nouveau ; ils pourraient le recevoir deux fois.</translation>
    </message>
    <message>
        <source>&amp;Resume</source>
        <translation>&amp;Reprendre</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>&amp;Supprimer</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Fermer</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>Courriel</translation>
    </message>
    <message>
        <source>SMS</source>
        <translation>SMS</translation>
    </message>
    <message>
        <source>waiting</source>
        <translation>en attente</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>inconnu</translation>
    </message>
    <message>
        <source>sent</source>
        <translation>envoyé</translation>
    </message>
    <message>
        <source>failed: %1</source>
        <translation>échec : %1</translation>
    </message>
    <message>
        <source>Delete the record of this send?</source>
        <translation>Supprimer l&apos;enregistrement de cet envoi ?</translation>
    </message>
</context>
<context>
    <name>tolvane::SearchWidget</name>
    <message>
        <source>Search</source>
        <translation>Chercher</translation>
    </message>
    <message>
        <source>Search text (Ctrl+F); Enter searches, Escape clears</source>
        <translation>Texte à chercher (Ctrl+F) ; Entrée cherche, Échap efface</translation>
    </message>
    <message>
        <source>Search text</source>
        <translation>Texte à chercher</translation>
    </message>
    <message>
        <source>By : </source>
        <translation>Par : </translation>
    </message>
    <message>
        <source>All fields</source>
        <translation>Tous les champs</translation>
    </message>
    <message>
        <source>In : </source>
        <translation>Dans : </translation>
    </message>
    <message>
        <source>All categories</source>
        <translation>Toutes les catégories</translation>
    </message>
    <message>
        <source>This category</source>
        <translation>Cette catégorie</translation>
    </message>
    <message>
        <source>Search (Enter)</source>
        <translation>Chercher (Entrée)</translation>
    </message>
    <message>
        <source>Reset search (Escape)</source>
        <translation>Réinitialiser la recherche (Échap)</translation>
    </message>
    <message>
        <source>Reset search</source>
        <translation>Annuler la recherche</translation>
    </message>
    <message>
        <source>Reset search. Shows again all the contacts of the category &apos;%1&apos;.</source>
        <translation>Annuler la recherche. Affiche de nouveau tous les contacts de la catégorie « %1 ».</translation>
    </message>
</context>
<context>
    <name>tolvane::SendController</name>
    <message>
        <source>Max object instances reached. (%1)</source>
        <translation>Nombre maximal d&apos;instances atteint. (%1)</translation>
    </message>
    <message>
        <source>Please wait until the running send has ended.</source>
        <translation>Veuillez attendre la fin de l&apos;envoi en cours.</translation>
    </message>
    <message>
        <source>Every recipient of this send has got the message or is unknown; nothing was sent.</source>
        <translation>Chaque destinataire de cet envoi a reçu le message ou est inconnu ; rien n&apos;a été envoyé.</translation>
    </message>
    <message>
        <source>The send cannot be recorded, so nothing was sent: %1</source>
        <translation>L&apos;envoi ne peut pas être enregistré, rien n&apos;a donc été envoyé : %1</translation>
    </message>
    <message>
        <source>The test message to %1 was sent.</source>
        <translation>Le message de test à %1 a été envoyé.</translation>
    </message>
    <message>
        <source>The test message to %1 failed: %2</source>
        <translation>Le message de test à %1 a échoué : %2</translation>
    </message>
    <message>
        <source>The test message to %1 was not sent.</source>
        <translation>Le message de test à %1 n&apos;a pas été envoyé.</translation>
    </message>
    <message>
        <source>Check a contact to preview the message.</source>
        <translation>Cochez un contact pour voir l&apos;aperçu du message.</translation>
    </message>
    <message>
        <source>The test message to %1 may have arrived: the server&apos;s answer did not come in time.</source>
        <translation>Le message d&apos;essai à %1 a pu arriver : la réponse du serveur n&apos;est pas venue à temps.</translation>
    </message>
</context>
<context>
    <name>tolvane::SendLogPanel</name>
    <message>
        <source>Log</source>
        <translation>Journal</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Enregistrer</translation>
    </message>
    <message>
        <source>%v of %m, expected end %1</source>
        <translation>%v sur %m, fin prévue %1</translation>
    </message>
    <message>
        <source>Save log file as</source>
        <translation>Enregistrer le journal sous</translation>
    </message>
    <message>
        <source>txt (*.txt)</source>
        <translation>txt (*.txt)</translation>
    </message>
</context>
<context>
    <name>tolvane::SendMessageWindow</name>
    <message>
        <source>Please abort the operation.</source>
        <translation>Veuillez interrompre l&apos;opération.</translation>
    </message>
    <message>
        <source>Send a message</source>
        <translation>Envoyer un message</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>By email</source>
        <translation>Par courriel</translation>
    </message>
    <message>
        <source>By SMS</source>
        <translation>Par SMS</translation>
    </message>
    <message>
        <source>A message is being sent. Abort the send and lock the program?</source>
        <translation>Un message est en cours d&apos;envoi. Interrompre l&apos;envoi et verrouiller le programme ?</translation>
    </message>
    <message>
        <source>Lock</source>
        <translation>Verrouiller</translation>
    </message>
    <message>
        <source>Lock the program</source>
        <translation>Verrouiller le programme</translation>
    </message>
    <message>
        <source>Sends...</source>
        <translation>Envois…</translation>
    </message>
    <message>
        <source>The recorded sends: resume one or delete them</source>
        <translation>Les envois enregistrés : en reprendre un ou les supprimer</translation>
    </message>
    <message>
        <source>Resume...</source>
        <translation>Reprendre…</translation>
    </message>
</context>
<context>
    <name>tolvane::SettingsDialog</name>
    <message>
        <source>Settings</source>
        <translation>Réglages</translation>
    </message>
    <message>
        <source>Change program password</source>
        <translation>Changer le mot de passe du programme</translation>
    </message>
    <message>
        <source>Old password : </source>
        <translation>Ancien mot de passe : </translation>
    </message>
    <message>
        <source>New password : </source>
        <translation>Nouveau mot de passe : </translation>
    </message>
    <message>
        <source>Confirm new password :</source>
        <translation>Confirmer le nouveau mot de passe :</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>Courriel</translation>
    </message>
    <message>
        <source>Your name</source>
        <translation>Votre nom</translation>
    </message>
    <message>
        <source>Your email</source>
        <translation>Votre courriel</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>Identifiant</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Mot de passe</translation>
    </message>
    <message>
        <source>Outgoing Mail Server (SMTP) </source>
        <translation>Serveur de courrier sortant (SMTP) </translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>SMS (Betamax)</source>
        <translation>SMS (Betamax)</translation>
    </message>
    <message>
        <source>Your telephone</source>
        <translation>Votre téléphone</translation>
    </message>
    <message>
        <source>Provider</source>
        <translation>Fournisseur</translation>
    </message>
    <message>
        <source>SMS cost</source>
        <translation>Coût d&apos;un SMS</translation>
    </message>
    <message>
        <source>Max threads</source>
        <translation>Fils d&apos;envoi au plus</translation>
    </message>
    <message>
        <source>It is highly recommended that you change the default password with a NEW one.<byte value="xd"/>
Tolvane DOESN&apos;T store any program password, so recovery is impossible.</source>
        <translation>Il est vivement conseillé de remplacer le mot de passe par défaut par un NOUVEAU.<byte value="xd"/>
Tolvane NE conserve AUCUN mot de passe du programme : toute récupération est impossible.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; in the &quot;%2&quot; group is too long: at most 189 bytes can be stored. Nothing was saved.</source>
        <translation>« %1 » du groupe « %2 » est trop long : 189 octets au plus peuvent être enregistrés. Rien n&apos;a été enregistré.</translation>
    </message>
    <message>
        <source>The setting %1 is too long: at most 189 bytes can be stored. Nothing was saved.</source>
        <translation>Le réglage %1 est trop long : 189 octets au plus peuvent être enregistrés. Rien n&apos;a été enregistré.</translation>
    </message>
    <message>
        <source>The password was not changed: the settings file could not be written. The old password is still valid.</source>
        <translation>Le mot de passe n&apos;a pas été changé : le fichier des réglages n&apos;a pas pu être écrit. L&apos;ancien mot de passe reste valable.</translation>
    </message>
    <message>
        <source>Password changed!</source>
        <translation>Mot de passe changé !</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Enregistrer</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Annuler</translation>
    </message>
    <message>
        <source>C&amp;hange</source>
        <translation>C&amp;hanger</translation>
    </message>
    <message>
        <source>Default password : </source>
        <translation>Mot de passe par défaut : </translation>
    </message>
    <message>
        <source>Use authentication</source>
        <translation>Utiliser l&apos;authentification</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Aucune</translation>
    </message>
    <message>
        <source>STARTTLS</source>
        <translation>STARTTLS</translation>
    </message>
    <message>
        <source>SSL/TLS (port 465)</source>
        <translation>SSL/TLS (port 465)</translation>
    </message>
    <message>
        <source>Connection security</source>
        <translation>Sécurité de la connexion</translation>
    </message>
    <message>
        <source>Locking</source>
        <translation>Verrouillage</translation>
    </message>
    <message>
        <source>Lock when the screen locks or the computer sleeps</source>
        <translation>Verrouiller quand l&apos;écran se verrouille ou que l&apos;ordinateur se met en veille</translation>
    </message>
    <message>
        <source>Lock after</source>
        <translation>Verrouiller après</translation>
    </message>
    <message>
        <source> min</source>
        <translation> min</translation>
    </message>
    <message>
        <source>Lock after this many minutes without use</source>
        <translation>Verrouiller après ce nombre de minutes sans utilisation</translation>
    </message>
    <message>
        <source>Discard your changes?</source>
        <translation>Abandonner vos modifications ?</translation>
    </message>
    <message>
        <source>no limit</source>
        <translation>sans limite</translation>
    </message>
    <message>
        <source>At most this many messages a minute in a bulk send; 0 for no limit</source>
        <translation>Au plus ce nombre de messages par minute dans un envoi en masse ; 0 pour aucune limite</translation>
    </message>
    <message>
        <source>At most</source>
        <translation>Au plus</translation>
    </message>
    <message>
        <source>messages a minute</source>
        <translation>messages par minute</translation>
    </message>
</context>
<context>
    <name>tolvane::SmsPage</name>
    <message>
        <source>Cellphone</source>
        <translation>Portable</translation>
    </message>
    <message>
        <source>Send SMS</source>
        <translation>Envoyer les SMS</translation>
    </message>
    <message>
        <source>One SMS carries 160 characters of the GSM alphabet (letters, digits, common punctuation, a line break counts one); each of { } [ ] ~ \ ^ | € counts two.
Any other character (most accented letters, other scripts) makes every SMS of the text carry 70 characters, an emoji counting two.
The text is cut into SMS by that rule, never inside a character, and each is charged.</source>
        <translation>Un SMS porte 160 caractères de l&apos;alphabet GSM (lettres, chiffres, ponctuation courante, un saut de ligne compte pour un) ; chacun de { } [ ] ~ \ ^ | € compte pour deux.
Tout autre caractère (la plupart des lettres accentuées, les autres écritures) fait porter 70 caractères à chaque SMS du texte, un emoji comptant pour deux.
Le texte est découpé en SMS selon cette règle, jamais au milieu d&apos;un caractère, et chacun est facturé.</translation>
    </message>
    <message>
        <source>Your cellphone number</source>
        <translation>Votre numéro de portable</translation>
    </message>
    <message>
        <source>Your selected contacts</source>
        <translation>Vos contacts sélectionnés</translation>
    </message>
    <message>
        <source>Total chars / Current SMS chars / Count SMS </source>
        <translation>Caractères / caractères du SMS en cours / nombre de SMS </translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>An SMS text holds at most %1 characters; the text past them was not taken.</source>
        <translation>Un texte de SMS contient au plus %1 caractères ; le texte au-delà n&apos;a pas été repris.</translation>
    </message>
</context>
<context>
    <name>tolvane::SmsSendController</name>
    <message>
        <source>Zero total sms to send.</source>
        <translation>Aucun SMS à envoyer.</translation>
    </message>
    <message>
        <source>SMS Bulk Confirmation</source>
        <translation>Confirmation de l&apos;envoi de SMS en masse</translation>
    </message>
    <message>
        <source>You are going to send %1 with a total cost of %2$
Do you want to proceed ?</source>
        <translation>Vous allez envoyer %1 SMS pour un coût total de %2 $
Voulez-vous continuer ?</translation>
    </message>
    <message>
        <source>Bulk SMS canceled</source>
        <translation>Envoi de SMS en masse annulé</translation>
    </message>
    <message>
        <source>Enter your cellphone number to send the SMS.</source>
        <translation>Saisissez votre numéro de portable pour envoyer les SMS.</translation>
    </message>
</context>
<context>
    <name>tolvane::UndoBar</name>
    <message>
        <source>&amp;Undo</source>
        <translation>&amp;Annuler la suppression</translation>
    </message>
    <message>
        <source>Put back what was removed (Ctrl+Z)</source>
        <translation>Remettre ce qui a été supprimé (Ctrl+Z)</translation>
    </message>
</context>
<context>
    <name>tolvane::runGuarded</name>
    <message>
        <source>

Go back to Tolvane? (No ends the program.)</source>
        <translation>

Revenir à Tolvane ? (Non arrête le programme.)</translation>
    </message>
</context>
</TS>
