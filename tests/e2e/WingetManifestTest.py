#!/usr/bin/env python3
"""The winget manifests that qovi_add_installer writes beside an installer, read back with a YAML
reader: every field with its type, the hash of the file as it is shipped, and the values that the
installer writes into the list of installed programs. Then the writer on install scripts made for
the cases that a hand-written manifest gets wrong.

  WingetManifestTest.py --cmake CMAKE --writer WriteWingetManifests.cmake --ipk5 IPK5
      --demo QOVISetup.exe --demo-script Install.xml --signed SignedSetup.exe
"""
import argparse
import hashlib
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

import yaml

ARGS = None

RETURN_CODES = [
    {'InstallerReturnCode': 1602, 'ReturnResponse': 'cancelledByUser'},
    {'InstallerReturnCode': 1618, 'ReturnResponse': 'installInProgress'},
    {'InstallerReturnCode': 3010, 'ReturnResponse': 'rebootRequiredToFinish'},
    {'InstallerReturnCode': 112, 'ReturnResponse': 'diskFull'},
]
SWITCHES = {
    'Silent': '/AUTO /SILENT /SUPPRESSMSGBOXES',
    'SilentWithProgress': '/AUTO /SUPPRESSMSGBOXES',
    'InstallLocation': '/AUTO="<INSTALLPATH>"',
    'Log': '/LOG="<LOGPATH>"',
}


def sha256(path):
    with open(path, 'rb') as file:
        return hashlib.sha256(file.read()).hexdigest().upper()


def pe_header(path):
    """The machine and the size of the certificate table of a PE file."""
    with open(path, 'rb') as file:
        data = file.read(4096)
    pe = struct.unpack_from('<I', data, 0x3C)[0]
    assert data[pe:pe + 4] == b'PE\0\0', f'{path} is no PE file'
    machine = struct.unpack_from('<H', data, pe + 4)[0]
    optional = pe + 24
    directories = optional + (96 if struct.unpack_from('<H', data, optional)[0] == 0x10B else 112)
    certificates = struct.unpack_from('<I', data, directories + 4 * 8 + 4)[0]
    return {0x14C: 'x86', 0x8664: 'x64'}[machine], certificates


def read_manifests(folder):
    """The three manifests by kind, after checking that the folder holds exactly them."""
    names = sorted(name for name in os.listdir(folder) if name.endswith('.yaml'))
    documents = {}
    for name in names:
        with open(os.path.join(folder, name), encoding='utf-8') as file:
            document = yaml.safe_load(file)
        documents[document['ManifestType']] = (name, document)
    if len(names) != 3 or sorted(documents) != ['defaultLocale', 'installer', 'version']:
        raise AssertionError(f'{folder} holds {names}')
    identifier = documents['version'][1]['PackageIdentifier']
    locale = documents['version'][1]['DefaultLocale']
    expected_names = {'version': f'{identifier}.yaml', 'defaultLocale': f'{identifier}.locale.{locale}.yaml',
                      'installer': f'{identifier}.installer.yaml'}
    for kind, (name, _) in documents.items():
        if name != expected_names[kind]:
            raise AssertionError(f'the {kind} manifest is {name}, not {expected_names[kind]}')
    return {kind: document for kind, (_, document) in documents.items()}


def expected_manifests(identifier, version, locale, publisher, name, license_text, description,
                       display_version, product_code, url, sha, architecture, package_url=None,
                       release_date=None):
    identity = {'PackageIdentifier': identifier, 'PackageVersion': version}
    default_locale = dict(identity, PackageLocale=locale, Publisher=publisher, PackageName=name,
                          License=license_text, ShortDescription=description,
                          ManifestType='defaultLocale', ManifestVersion='1.6.0')
    if package_url is not None:
        default_locale['PackageUrl'] = package_url
    installer = dict(identity, InstallerType='exe', Scope='machine',
                     InstallModes=['interactive', 'silent', 'silentWithProgress'],
                     InstallerSwitches=SWITCHES, ExpectedReturnCodes=RETURN_CODES,
                     UpgradeBehavior='install', ElevationRequirement='elevatesSelf',
                     AppsAndFeaturesEntries=[{'DisplayName': name, 'Publisher': publisher,
                                              'DisplayVersion': display_version,
                                              'ProductCode': product_code}],
                     Installers=[{'Architecture': architecture, 'InstallerUrl': url, 'InstallerSha256': sha}],
                     ManifestType='installer', ManifestVersion='1.6.0')
    if release_date is not None:
        installer['ReleaseDate'] = release_date
    return {'version': dict(identity, DefaultLocale=locale, ManifestType='version', ManifestVersion='1.6.0'),
            'defaultLocale': default_locale, 'installer': installer}


class ManifestCase(unittest.TestCase):
    def assertSameTyped(self, expected, actual, where='manifest'):
        # The type counts as much as the value: an unquoted 5.10 reads as the float 5.1, and in
        # Python True == 1.
        self.assertIs(type(actual), type(expected), f'{where}: {actual!r} instead of {expected!r}')
        if isinstance(expected, dict):
            self.assertEqual(sorted(actual), sorted(expected), f'the fields of {where}')
            for key in expected:
                self.assertSameTyped(expected[key], actual[key], f'{where}.{key}')
        elif isinstance(expected, list):
            self.assertEqual(len(actual), len(expected), f'the items of {where}')
            for index, (item, actual_item) in enumerate(zip(expected, actual)):
                self.assertSameTyped(item, actual_item, f'{where}[{index}]')
        else:
            self.assertEqual(actual, expected, where)

    def assertManifests(self, expected, folder):
        actual = read_manifests(folder)
        for kind in expected:
            self.assertSameTyped(expected[kind], actual[kind], kind)


def winget_folder(installer):
    return os.path.splitext(installer)[0] + '.winget'


class BuiltInstallers(ManifestCase):
    def test_demo_manifests_describe_the_installer_and_its_uninstall_entry(self):
        root = ElementTree.parse(ARGS.demo_script).getroot()
        settings = {item.get('name'): item.get('value') for item in root.find('product').find('Settings')}
        architecture, _ = pe_header(ARGS.demo)
        expected = expected_manifests(
            'Example.QOVI', settings['ProductVersion'], 'en-US', settings['Publisher'],
            settings['ProductName'], 'Freeware', 'A small demo media player that exercises its own setup program',
            settings['ProductVersionNo'], settings['ProductName'].replace(' ', ''),
            'https://qovi.example.org/QOVISetup.exe', sha256(ARGS.demo), architecture,
            package_url=settings['HomePage'], release_date=settings['BuildDate'].replace('.', '-'))
        self.assertEqual(expected['version']['PackageVersion'], '5.10')
        self.assertManifests(expected, winget_folder(ARGS.demo))

    def test_signed_installer_is_hashed_after_signing(self):
        _, certificates = pe_header(ARGS.signed)
        self.assertGreater(certificates, 0, f'{ARGS.signed} is not signed')
        installer = read_manifests(winget_folder(ARGS.signed))['installer']
        self.assertEqual(installer['Installers'][0]['InstallerSha256'], sha256(ARGS.signed))


def install_script(settings, declaration='<?xml version="1.0" encoding="utf-8"?>', in_product='', after=''):
    """An install script with the (name, raw attribute text) settings in its product."""
    lines = ''.join(f'      <Setting name="{name}" value="{value}"/>\n' for name, value in settings)
    return (f'{declaration}\n<Install>\n  <product>\n    <Settings>\n{lines}    </Settings>\n'
            f'{in_product}  </product>\n{after}</Install>\n')


DEMO_SETTINGS = [('ProductName', 'QOVI'), ('Publisher', 'QOVI Demo Team'), ('ProductVersion', '5.10'),
                 ('ProductVersionNo', '5.10.0.1')]


class Writer(ManifestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.installer = os.path.join(self.folder.name, 'Setup.exe')
        with open(self.installer, 'wb') as file:
            file.write(b'MZ not really an installer')
        self.output = os.path.join(self.folder.name, 'Setup.winget')

    def tearDown(self):
        self.folder.cleanup()

    def write(self, script, **options):
        path = os.path.join(self.folder.name, 'Install.xml')
        with open(path, 'wb') as file:
            file.write(script if isinstance(script, bytes) else script.encode('utf-8'))
        definitions = {'INSTALLER': self.installer, 'SCRIPT': path, 'IPK5': ARGS.ipk5,
                       'OUTPUT_DIR': self.output, 'ARCHITECTURE': 'x86', **options}
        command = [ARGS.cmake] + [f'-D{key}={value}' for key, value in definitions.items()] + ['-P', ARGS.writer]
        return subprocess.run(command, capture_output=True, text=True)

    def test_values_that_yaml_would_take_for_numbers_booleans_or_dates_stay_strings(self):
        result = self.write(install_script([('ProductName', 'Yes'), ('Publisher', '0x1F'),
                                            ('ProductVersion', '5.10'), ('ProductVersionNo', '010'),
                                            ('BuildDate', '2024.06.03')]))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertManifests(expected_manifests(
            '0x1F.Yes', '5.10', 'en-US', '0x1F', 'Yes', 'Proprietary', 'Yes', '010', 'Yes',
            'https://example.invalid/Setup.exe', sha256(self.installer), 'x86', release_date='2024-06-03'),
            self.output)

    def test_settings_are_read_as_the_setup_program_reads_them(self):
        # The last setting of a name wins, in any Settings element of the first product; names
        # ignore case, attributes come in any order and quotes, references are resolved. A
        # backslash before an n stays what it is on its way from the tool.
        later = ('    <Settings><!-- <Setting name="Publisher" value="Commented out"/> -->\n'
                 '      <Setting name="ProductVersion" value="1.0"/></Settings>\n'
                 "    <Settings><Value VALUE='It&apos;s \"QOVI\": #1; [x] caf&#233; &#x1F3B5; &unknown; C:\\new'"
                 " NAME='productname'/></Settings>\n")
        second_product = '  <product><Settings><Setting name="ProductVersionNo" value="9"/></Settings></product>\n'
        script = '\ufeff' + install_script(
            [('ProductName', 'First'),
             ('Publisher', '&lt;ACME> Labs\n  &amp; Friends'),
             ('ProductVersion', '5.10'),
             ('ProductVersionNo', '5.10.0.1'),
             ('HomePage', 'https://example.org/qovi?a=1&amp;b=2')],
            in_product=later, after=second_product)
        result = self.write(script, ID='Acme.QOVI', URL='https://example.org/get?file=Setup.exe&os=win',
                            LICENSE="GPL-2.0; see 'COPYING'", SHORT_DESCRIPTION='Plays "everything": audio & video')
        self.assertEqual(result.returncode, 0, result.stderr)
        name = 'It\'s "QOVI": #1; [x] café \U0001F3B5 &unknown; C:\\new'
        self.assertManifests(expected_manifests(
            'Acme.QOVI', '1.0', 'en-US', '<ACME> Labs   & Friends', name, "GPL-2.0; see 'COPYING'",
            'Plays "everything": audio & video', '5.10.0.1', name.replace(' ', ''),
            'https://example.org/get?file=Setup.exe&os=win', sha256(self.installer), 'x86',
            package_url='https://example.org/qovi?a=1&b=2'), self.output)

    def test_a_script_in_latin1_or_utf16_gives_utf8(self):
        for encoding, codec in (('ISO-8859-1', 'latin-1'), ('UTF-16', 'utf-16')):
            with self.subTest(encoding):
                script = install_script([('ProductName', 'Caf\xe9 Player')] + DEMO_SETTINGS[1:],
                                        declaration=f'<?xml version="1.0" encoding="{encoding}"?>')
                result = self.write(script.encode(codec), ID='Acme.Cafe')
                self.assertEqual(result.returncode, 0, result.stderr)
                installer = read_manifests(self.output)['installer']
                self.assertEqual(installer['AppsAndFeaturesEntries'][0]['DisplayName'], 'Caf\xe9 Player')
                self.assertEqual(installer['AppsAndFeaturesEntries'][0]['ProductCode'], 'Caf\xe9Player')

    def test_what_winget_would_refuse_is_an_error_that_leaves_no_manifest(self):
        without_publisher = [item for item in DEMO_SETTINGS if item[0] != 'Publisher']
        cases = [
            ('no publisher', install_script(without_publisher), {}, '"Publisher"'),
            ('a version with a slash', install_script(DEMO_SETTINGS + [('ProductVersion', '5.10/beta')]), {},
             'ProductVersion'),
            ('a control character', install_script(DEMO_SETTINGS + [('ProductName', 'QO&#7;VI')]), {},
             'control character'),
            ('an identifier of one part', install_script(DEMO_SETTINGS), {'ID': 'QOVI'}, 'WINGET_ID'),
            ('an identifier part of 33 characters', install_script(DEMO_SETTINGS), {'ID': 'Acme.' + 'Q' * 33},
             'WINGET_ID'),
            ('no web address', install_script(DEMO_SETTINGS), {'URL': 'ftp://example.org/Setup.exe'},
             'WINGET_URL'),
            ('a short description too short', install_script(DEMO_SETTINGS), {'SHORT_DESCRIPTION': 'Hi'},
             'WINGET_SHORT_DESCRIPTION'),
            ('no language tag', install_script(DEMO_SETTINGS), {'LOCALE': 'English (US)'}, 'WINGET_LOCALE'),
            ('a line break', install_script(DEMO_SETTINGS + [('ProductName', 'QO&#10;VI')]), {},
             'control character'),
            ('a damaged script', install_script(DEMO_SETTINGS)[:-len('</Install>\n')], {}, 'well-formed'),
        ]
        for title, script, options, message in cases:
            with self.subTest(title):
                written = self.write(install_script(DEMO_SETTINGS))
                self.assertEqual(written.returncode, 0, written.stderr)
                result = self.write(script, **options)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(message, ' '.join(result.stderr.split()))
                self.assertEqual([name for name in os.listdir(self.output) if name.endswith('.yaml')], [])


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for option in ('--cmake', '--writer', '--ipk5', '--demo', '--demo-script', '--signed'):
        parser.add_argument(option, required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == '__main__':
    main()
