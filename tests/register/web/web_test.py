"""The register's web page in headless Chromium, on SQLite and on PostgreSQL:
refused without the login; after it a search by serial finds the set, its
PDF downloads byte for byte, HTML in a customer's name shows as text, and
the CSV of a search holds the right rows. Run with the register binary:
    web_test.py VELQOR_REGISTER [--screenshots DIR]"""
import csv
import http.client
import io
import os
import shutil
import ssl
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

BINARY = None
SCREENSHOTS = None


def browser(downloads):
    if not os.path.exists("/usr/bin/chromium") or not os.path.exists("/usr/bin/chromedriver"):
        raise unittest.SkipTest("no chromium and chromium-driver installed")
    try:
        from selenium import webdriver
    except ImportError:
        raise unittest.SkipTest("no python3-selenium installed")
    from selenium.webdriver.chrome.service import Service
    opts = webdriver.ChromeOptions()
    opts.binary_location = "/usr/bin/chromium"
    profile = tempfile.mkdtemp(prefix="velqor-chromium-")
    for a in ["--headless", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
              "--disable-sync", "--no-first-run", "--user-data-dir=" + profile,
              # The browser reaches nothing but the register.
              "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1", "--window-size=1100,900"]:
        opts.add_argument(a)
    if os.geteuid() == 0:
        opts.add_argument("--no-sandbox")
    opts.add_experimental_option("prefs", {"download.default_directory": downloads,
                                           "download.prompt_for_download": False})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=opts)
    driver.execute_cdp_cmd("Page.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
    return driver, profile


def downloaded(folder, name, timeout=60):
    path = os.path.join(folder, name)
    end = time.time() + timeout
    while time.time() < end:
        if os.path.exists(path) and not os.path.exists(path + ".crdownload"):
            with open(path, "rb") as f:
                return f.read()
        time.sleep(0.1)
    raise AssertionError("not downloaded: " + name)


def status_of(url, cookie=None):
    req = urllib.request.Request(url, headers={"Cookie": cookie} if cookie else {})
    try:
        with urllib.request.urlopen(req) as r:
            return r.status
    except urllib.error.HTTPError as e:
        return e.code


class WebPage:
    """The same walk through the page on either store."""

    def walk(self, store, env=None):
        upload = harness.add_token(BINARY, store, "north", False, env)
        reader = harness.add_token(BINARY, store, "office", True, env)
        server = harness.Server(BINARY, store, env)
        self.addCleanup(server.stop)
        wanted_id, stem, wanted = harness.make_set(1, "WD-WCC4E1234567", customer="<b>Bold</b> & Co")
        self.assertEqual(harness.upload(server.url, upload, wanted), 201)
        for n, serial, customer in [(2, "WD-WCC4E9999999", "=HYPERLINK(\"http://x\")"), (3, "ST-Z1D2", "Plain Ltd")]:
            self.assertEqual(harness.upload(server.url, upload, harness.make_set(n, serial, customer)[2]), 201)

        downloads = tempfile.mkdtemp(prefix="velqor-downloads-")
        self.addCleanup(shutil.rmtree, downloads, True)
        driver, profile = browser(downloads)
        self.addCleanup(shutil.rmtree, profile, True)
        self.addCleanup(driver.quit)
        from selenium.webdriver.common.by import By

        # Without the login nothing is shown, and nothing is given by URL.
        for path in ["/", "/sets/" + wanted_id, "/sets/%s/%s.pdf" % (wanted_id, stem), "/export.csv"]:
            self.assertEqual(status_of(server.url + path), 401, path)
            self.assertEqual(status_of(server.url + path, "velqor_reader=" + upload), 403, path)
        driver.get(server.url + "/sets/" + wanted_id)
        self.assertEqual(driver.find_elements(By.ID, "facts"), [])
        self.assertTrue(driver.find_elements(By.ID, "token"))
        # A wrong token is refused; the read token signs in, and stays out of every URL.
        driver.find_element(By.ID, "token").send_keys(upload)
        driver.find_element(By.ID, "sign-in").click()
        self.assertIn("upload token cannot read", driver.find_element(By.TAG_NAME, "main").text)
        driver.find_element(By.ID, "token").send_keys(reader)
        driver.find_element(By.ID, "sign-in").click()
        cookie = driver.get_cookie("velqor_reader")
        self.assertTrue(cookie["httpOnly"])
        self.assertEqual(cookie["sameSite"], "Strict")
        self.assertNotIn(reader, driver.current_url)

        driver.find_element(By.ID, "serial").send_keys("wd-wcc4e1")
        driver.find_element(By.ID, "search").click()
        self.assertNotIn(reader, driver.current_url)
        rows = driver.find_elements(By.CSS_SELECTOR, "#results tbody tr")
        self.assertEqual(len(rows), 1)
        self.assertIn("WD-WCC4E1234567", rows[0].text)
        self.assertIn("ERASED", rows[0].text)
        if SCREENSHOTS:
            driver.save_screenshot(os.path.join(SCREENSHOTS, "register-search.png"))
        rows[0].find_element(By.TAG_NAME, "a").click()

        # The customer's HTML is text; the report is in its own letters.
        facts = driver.find_element(By.ID, "facts")
        self.assertIn("<b>Bold</b> & Co", facts.text)
        self.assertEqual(facts.find_elements(By.TAG_NAME, "b"), [])
        self.assertEqual(driver.find_element(By.ID, "signature").text, "UNSIGNED")
        self.assertIn(harness.REPORT_LINE_UTF8, driver.find_element(By.ID, "report").text)
        if SCREENSHOTS:
            driver.set_window_size(1100, 1500)
            driver.save_screenshot(os.path.join(SCREENSHOTS, "register-set.png"))
        driver.find_element(By.LINK_TEXT, stem + ".pdf").click()
        self.assertEqual(downloaded(downloads, stem + ".pdf"), wanted[stem + ".pdf"])

        # The CSV of a search: the rows it matched, formulas taken as text.
        driver.get(server.url + "/")
        driver.find_element(By.ID, "serial").send_keys("WD-")
        driver.find_element(By.ID, "export").click()
        rows = list(csv.DictReader(io.StringIO(downloaded(downloads, "velqor-sets.csv").decode())))
        self.assertEqual(sorted(r["serial"] for r in rows), ["WD-WCC4E1234567", "WD-WCC4E9999999"])
        self.assertIn("'=HYPERLINK(\"http://x\")", [r["customer"] for r in rows])
        self.assertIn("<b>Bold</b> & Co", [r["customer"] for r in rows])


class LoginCookie(unittest.TestCase):
    """The cookie the login sets, over plain HTTP and under TLS, and the
    headers every page carries."""

    def answer(self, conn, method, path, body=None, headers=None):
        conn.request(method, path, body=body, headers=headers or {})
        r = conn.getresponse()
        r.read()
        return r

    def test_cookie_and_headers(self):
        data = tempfile.mkdtemp(prefix="velqor-cookie-")
        self.addCleanup(shutil.rmtree, data, True)
        reader = harness.add_token(BINARY, data, "office", True)
        cert, key = os.path.join(data, "c.pem"), os.path.join(data, "k.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                        "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                        "-keyout", key, "-out", cert], check=True, capture_output=True)
        plain = harness.Server(BINARY, data)
        self.addCleanup(plain.stop)
        tls = harness.Server(BINARY, data, extra=["--tls-cert", cert, "--tls-key", key])
        self.addCleanup(tls.stop)
        form = {"Content-Type": "application/x-www-form-urlencoded"}
        for conn, secure in [(http.client.HTTPConnection("127.0.0.1", plain.port), False),
                             (http.client.HTTPSConnection("127.0.0.1", tls.port,
                                                          context=ssl.create_default_context(cafile=cert)), True)]:
            self.assertEqual(self.answer(conn, "POST", "/login", "token=0123", form).status, 401)
            # No other page takes a body without a token.
            self.assertEqual(self.answer(conn, "POST", "/sets", "x=1", form).status, 404)
            r = self.answer(conn, "POST", "/login", "token=" + reader, form)
            self.assertEqual(r.status, 303)
            self.assertEqual(r.getheader("Location"), "/")
            cookie = r.getheader("Set-Cookie")
            self.assertTrue(cookie.startswith("velqor_reader=" + reader + ";"))
            for attribute in ["HttpOnly", "SameSite=Strict", "Path=/"]:
                self.assertIn(attribute, cookie)
            self.assertEqual("Secure" in cookie, secure)
            page = self.answer(conn, "GET", "/", headers={"Cookie": "velqor_reader=" + reader})
            self.assertEqual(page.status, 200)
            policy = page.getheader("Content-Security-Policy")
            self.assertIn("default-src 'none'", policy)
            self.assertNotIn("script", policy)
            self.assertEqual(page.getheader("X-Frame-Options"), "DENY")
            out = self.answer(conn, "POST", "/logout", "", form)
            self.assertIn("Max-Age=0", out.getheader("Set-Cookie"))
            conn.close()


class SqliteWebPage(WebPage, unittest.TestCase):
    def test_walk(self):
        data = tempfile.mkdtemp(prefix="velqor-web-")
        self.addCleanup(shutil.rmtree, data, True)
        self.walk(data)


class PostgresqlWebPage(WebPage, unittest.TestCase):
    def test_walk(self):
        pg = harness.Postgres()
        self.addCleanup(pg.stop)
        self.walk(pg.create_database("register"), pg.env())


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    if "--screenshots" in sys.argv:
        at = sys.argv.index("--screenshots")
        SCREENSHOTS = sys.argv[at + 1]
        del sys.argv[at:at + 2]
        sys.argv.append("SqliteWebPage")
    unittest.main()
