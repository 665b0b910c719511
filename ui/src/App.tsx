import { useEffect, useState } from "react";
import { getVersion, invoke } from "./shell";

// Start page until the full interface lands.
export function App() {
  const [version, setVersion] = useState("unknown");
  const [folder, setFolder] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    getVersion().then(setVersion, () => setVersion("unknown"));
  }, []);

  const openFolder = () => {
    invoke<string | null>("open_folder").then(
      (path) => {
        setError(null);
        if (path !== null) setFolder(path);
      },
      (e: unknown) => setError(String(e)),
    );
  };

  return (
    <main className="start">
      <h1>Velmorant</h1>
      <p className="version" data-testid="version">
        Version {version}
      </p>
      <button type="button" onClick={openFolder}>
        Open Folder
      </button>
      {folder !== null && <p data-testid="folder">{folder}</p>}
      {error !== null && <p className="error">{error}</p>}
    </main>
  );
}
